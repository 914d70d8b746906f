#include "standin/SmartFilter.h"

#include "standin/HostProfiles.h"

namespace standin {

namespace {

HostConfig photoshop(HostConfig config) {
    config.hostKind = findHostProfile("photoshop")->hostKind;
    return config;
}

}  // namespace

SmartFilter::SmartFilter(PluginEntryProc entry, Image source, HostConfig config)
    : source_(std::move(source)), host_(entry, source_, photoshop(std::move(config))) {
    host_.enableScripting();
}

int16 SmartFilter::runOver(bool parametersSelector, bool playback, int16 playInfo) {
    DescriptorSuite* scripting = host_.scripting();
    if (playback) {
        if (!scripting->setPlayback(descriptor_, playInfo)) return memFullErr;
    } else {
        // From the menu: no descriptor to play, the dialog as the run asks for it.
        scripting->clearPlayback(playInfo);
    }
    scripting->forgetRecorded();
    host_.image() = source_;
    int16 result = host_.run(parametersSelector);
    if (result != noErr) return result;
    // A Smart Filter without its descriptor could not be rendered again.
    if (!scripting->hasRecorded()) return errPlugInHostInsufficient;
    result_ = host_.image();
    descriptor_ = scripting->recorded();
    applied_ = true;
    return noErr;
}

int16 SmartFilter::apply(bool dialog) {
    return runOver(dialog, false, dialog ? plugInDialogDisplay : plugInDialogDontDisplay);
}

int16 SmartFilter::rerender() {
    if (!applied_) return errPlugInHostInsufficient;
    return runOver(false, true, plugInDialogSilent);
}

int16 SmartFilter::edit() {
    if (!applied_) return errPlugInHostInsufficient;
    return runOver(false, true, plugInDialogDisplay);
}

}  // namespace standin
