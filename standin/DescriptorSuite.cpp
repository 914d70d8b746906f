#include "standin/DescriptorSuite.h"

#include <string.h>

namespace standin {

DescriptorSuite::DescriptorSuite() { memset(&parameters_, 0, sizeof parameters_); }
DescriptorSuite::~DescriptorSuite() { releaseAll(); }
void DescriptorSuite::releaseAll() {}

}  // namespace standin
