// Photoshop's Smart Filter: the filter applied to a Smart Object keeps its descriptor and is run
// again, non-destructively, from the Smart Object's own pixels: silently with that descriptor
// whenever the pixels change, and with the dialog, opening on the descriptor's values, when the
// user edits the filter. The stand-in's Photoshop host runs it as Photoshop does: one host for
// every run (its data slot and `parameters` kept from run to run), scripting on.
#pragma once

#include "standin/DescriptorSuite.h"
#include "standin/Host.h"

namespace standin {

class SmartFilter {
   public:
    // The Smart Object's pixels and the host's configuration; the host is Photoshop's kind.
    SmartFilter(PluginEntryProc entry, Image source, HostConfig config);

    // The filter applied from the menu: with the parameters selector and the dialog when
    // `dialog`, else as a repeat with the block the host holds. On success the result and the
    // descriptor handed back at finish are kept. Gives the run's result.
    int16 apply(bool dialog);
    // A re-render after the Smart Object changed: the kept descriptor played back silently over
    // the source. The result is replaced on success; the descriptor stays.
    int16 rerender();
    // The user edits the Smart Filter: the kept descriptor played with the dialog. OK keeps the
    // new result and the new descriptor; Cancel (or any failure) leaves both as they were.
    int16 edit();

    // The Smart Object's pixels, which the user may change between runs.
    Image& source() { return source_; }
    // The filter's last result: the source as it was, filtered; empty before the first success.
    const Image& result() const { return result_; }
    bool applied() const { return applied_; }
    const Descriptor& descriptor() const { return descriptor_; }
    Host& host() { return host_; }

   private:
    int16 runOver(bool parametersSelector, bool playback, int16 playInfo);

    Image source_;
    Host host_;
    Image result_;
    Descriptor descriptor_;
    bool applied_ = false;
};

}  // namespace standin
