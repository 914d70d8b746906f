// The stand-in host's scripting: a key/value store behind the descriptor suite.
#pragma once

#include "hostapi/HostApi.h"

namespace standin {

class DescriptorSuite {
   public:
    DescriptorSuite();
    ~DescriptorSuite();
    PIDescriptorParameters* parameters() { return &parameters_; }
    // Frees every descriptor and token still held.
    void releaseAll();

   private:
    PIDescriptorParameters parameters_;
};

}  // namespace standin
