// Every host profile and every mode it offers through a host's life with the filter: a run from
// the menu with the dialog confirmed, the filter repeated, an action played back (where the
// host has a usable descriptor suite) and repeated again, and a render the user cancels. Each
// step must give the bytes the Photoshop profile gives for the same parameters and colours.
// The native test drives the linked core, the Wine test the real module; each supplies how to
// load the module and what counts as its memory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/DescriptorSuite.h"
#include "standin/Host.h"
#include "standin/HostProfiles.h"

namespace wisptest {

struct MatrixMode {
    const char* name;
    int colourPlanes, bytesPerSample;
    bool alpha;
};

const MatrixMode kMatrixModes[] = {
    {"gray8", 1, 1, false},  {"gray8+alpha", 1, 1, true},  {"rgb8", 3, 1, false},  {"rgb8+alpha", 3, 1, true},
    {"gray16", 1, 2, false}, {"gray16+alpha", 1, 2, true}, {"rgb48", 3, 2, false}, {"rgb48+alpha", 3, 2, true},
};

// The picture: a ramp in every plane, the transparency plane included, so that a plane read or
// written at the wrong stride shows.
inline standin::Image matrixPicture(const MatrixMode& m) {
    standin::Image image = standin::blankImage(13, 7, m.colourPlanes, m.alpha, m.bytesPerSample);
    uint32_t full = m.bytesPerSample == 2 ? 32768 : 255;
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            for (int p = 0; p < image.planes(); ++p)
                image.setSample(r, c, p, (uint32_t)(r * 31 + c * 17 + p * 53) % full);
    return image;
}

// Colours a user picks in 8 bits (their 16-bit components are multiples of 257), and a filter
// rectangle away from the image's corner.
inline standin::HostConfig matrixConfig(const standin::HostProfile& profile) {
    standin::HostConfig config;
    config.profile = &profile;
    config.hostKind = profile.hostKind;
    config.foreground = PSRGBColor{27 * 257, 42 * 257, 200 * 257};
    config.background = PSRGBColor{232 * 257, 190 * 257, 17 * 257};
    config.useFilterRect = true;
    config.filterRect = Rect{1, 2, 6, 12};
    return config;
}

// The action that playback hands in.
inline standin::Descriptor matrixAction() {
    standin::Descriptor d;
    d.put(standin::DescriptorItem::floatItem(PI_FOURCC('S', 'c', 'l', ' '), 1.75));
    d.put(standin::DescriptorItem::floatItem(PI_FOURCC('L', 'c', 'n', 'y'), 2.0));
    d.put(standin::DescriptorItem::floatItem(PI_FOURCC('G', 'a', 'i', 'n'), 0.625));
    d.put(standin::DescriptorItem::integerItem(PI_FOURCC('O', 'c', 't', 'v'), 4));
    d.put(standin::DescriptorItem::integerItem(PI_FOURCC('x', 'p', 'o', 's'), 17));
    d.put(standin::DescriptorItem::integerItem(PI_FOURCC('y', 'p', 'o', 's'), -9));
    d.put(standin::DescriptorItem::integerItem(PI_FOURCC('z', 'p', 'o', 's'), 5));
    return d;
}

inline bool playsBack(const standin::HostProfile& profile) {
    return profile.descriptorSuite == standin::SuiteOffer::full;
}

// What a build gives the matrix.
struct MatrixBuild {
    // The module as a host loads it (natively the linked core).
    std::function<standin::ModuleControl()> module;
    // What the plug-in holds of the process's memory: its blocks, the renderer's arrays.
    std::function<long()> pluginMemory;
    // After the life of a host: the module unloaded (natively simulated), so that nothing of it
    // may be left.
    std::function<void()> afterLife;
    // Parameter dialogs shown so far, and other windows the plug-in opened.
    std::function<int()> dialogsShown;
    std::function<int()> otherWindows;
    // The count also holds caches of the system's that fill at a first use: a life that grew it
    // is repeated, and only growth in the repeat counts.
    bool cachesFill = false;
};

struct MatrixStep {
    const char* name;
    int16 result;
    standin::Image image;
};

// One host's life with the filter, step by step.
// With `views`, the host hands the plug-in views of the document instead of copies.
inline std::vector<MatrixStep> matrixLife(const MatrixBuild& build, const standin::HostProfile& profile,
                                          const MatrixMode& mode, bool* leaked, int* dialogs, int* windows,
                                          bool views = false) {
    std::vector<MatrixStep> steps;
    long memoryBefore = build.pluginMemory();
    int handlesBefore = standin::liveHostHandleCount();
    int dialogsBefore = build.dialogsShown(), windowsBefore = build.otherWindows();
    {
        standin::ModuleControl control = build.module();
        PluginEntryProc entry = control.load();
        EXPECT_NE(entry, nullptr) << "the module does not load";
        if (!entry) return steps;
        standin::HostConfig config = matrixConfig(profile);
        config.documentViews = views;
        standin::Host host(entry, matrixPicture(mode), config);
        host.setModuleControl(control);
        if (playsBack(profile)) host.enableScripting();
        // From the menu a host with scripting asks for the dialog through the play option too.
        auto step = [&](const char* name, bool parametersSelector) {
            if (host.scripting())
                host.scripting()->setPlayInfo(parametersSelector ? plugInDialogDisplay : plugInDialogDontDisplay);
            int16 result = host.run(parametersSelector);
            steps.push_back(MatrixStep{name, result, host.image()});
        };
        step("first run", true);
        step("repeat", false);
        if (playsBack(profile)) {
            host.scripting()->setPlayback(matrixAction(), plugInDialogDontDisplay);
            step("playback", false);
            step("repeat after playback", false);
        }
        bool cancel = true;
        host.config().abort = [&cancel] { return cancel; };
        step("cancelled", false);
    }
    build.afterLife();
    *leaked = build.pluginMemory() != memoryBefore || standin::liveHostHandleCount() != handlesBefore;

    *dialogs = build.dialogsShown() - dialogsBefore;
    *windows = build.otherWindows() - windowsBefore;
    return steps;
}

inline bool sameImage(const standin::Image& a, const standin::Image& b) {
    return a.width == b.width && a.height == b.height && a.planes() == b.planes() && a.pixels == b.pixels;
}

// Every mode the profile offers against the Photoshop profile handing copies.
inline void checkHostLives(const MatrixBuild& build, const standin::HostProfile& profile, bool views) {
    const standin::HostProfile& photoshop = *standin::findHostProfile("photoshop");
    for (const MatrixMode& mode : kMatrixModes) {
        if (!standin::profileOffersMode(profile, mode.colourPlanes, mode.bytesPerSample)) continue;
        SCOPED_TRACE(std::string(profile.name) + ", " + mode.name + (views ? ", views of the document" : ""));
        bool leaked = false, referenceLeaked = false;
        int dialogs = 0, windows = 0, referenceDialogs = 0, referenceWindows = 0;
        std::vector<MatrixStep> reference = matrixLife(build, photoshop, mode, &referenceLeaked, &referenceDialogs,
                                                       &referenceWindows);
        std::vector<MatrixStep> life = matrixLife(build, profile, mode, &leaked, &dialogs, &windows, views);
        if (build.cachesFill && (leaked || referenceLeaked)) {
            int d, w;
            if (referenceLeaked) matrixLife(build, photoshop, mode, &referenceLeaked, &d, &w);
            if (leaked) matrixLife(build, profile, mode, &leaked, &d, &w, views);
        }
        ASSERT_EQ(reference.size(), playsBack(photoshop) ? 5u : 3u);
        const standin::Image& original = matrixPicture(mode);
        // The Photoshop life: the steps render, the cancelled one leaves the document as it was.
        EXPECT_FALSE(sameImage(reference[0].image, original));
        EXPECT_EQ(reference.back().result, userCanceledErr);

        // The profile's steps against Photoshop's of the same name. A host that keeps no
        // parameters renders the repeat after playback with the defaults, as the first run did.
        // A cancelled render leaves the document as the step before left it.
        for (size_t i = 0; i < life.size(); ++i) {
            const MatrixStep& s = life[i];
            SCOPED_TRACE(s.name);
            const MatrixStep* expected = nullptr;
            for (const MatrixStep& r : reference)
                if (std::string(r.name) == s.name) expected = &r;
            ASSERT_NE(expected, nullptr);
            if (std::string(s.name) == "repeat after playback" && profile.parameters == standin::Keeping::dropped)
                expected = &reference[1];
            EXPECT_EQ(s.result, expected->result);
            const standin::Image& image = s.result == userCanceledErr && i > 0 ? life[i - 1].image : expected->image;
            EXPECT_TRUE(sameImage(s.image, image)) << "not Photoshop's bytes";
        }
        EXPECT_FALSE(leaked) << "memory or handles left after the host's life";
        EXPECT_FALSE(referenceLeaked);
        // The dialog shows only where the parameters selector asks for it: the first run, and
        // every run of a host that calls that selector every time.
        int runs = (int)life.size();
        EXPECT_EQ(dialogs, profile.parametersEveryRun ? runs : 1);
        EXPECT_EQ(windows, 0) << "windows other than the dialog";
    }
}

// The whole matrix for one profile, its host handing copies and handing views of the document.
inline void checkHostProfile(const MatrixBuild& build, const standin::HostProfile& profile) {
    checkHostLives(build, profile, false);
    checkHostLives(build, profile, true);
}

}  // namespace wisptest
