// Reading the resources of a PE image (EXE or DLL, 32- or 64-bit) from its file bytes, without
// loading it: every leaf of the resource directory with its type, name, language and data.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace standin {

// A resource type or name: a 16-bit id, or a string (the resource compiler stores string names
// in capitals; `text` holds them as UTF-8).
struct ResourceName {
    bool isId = true;
    uint16_t id = 0;
    std::string text;

    static ResourceName fromId(uint16_t id);
    static ResourceName fromText(const std::string& text);
    // Ids equal by value, strings without regard to ASCII letter case, as Windows looks them up.
    bool matches(const ResourceName& other) const;
    std::string describe() const;  // "16000" or "\"PIPL\""
};

struct PeResource {
    ResourceName type;
    ResourceName name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    uint32_t rva = 0;  // where the data lies once the image is mapped
    std::vector<uint8_t> data;
};

// What a loader learns from an image's headers before it maps it.
struct PeHeader {
    uint16_t machine = 0;        // 0x014C x86, 0x8664 x86-64, 0xAA64 ARM64
    uint32_t entryPointRva = 0;  // AddressOfEntryPoint; 0 when the image has none
};
const uint16_t kMachineX86 = 0x014C;
const uint16_t kMachineX64 = 0x8664;
const uint16_t kMachineArm64 = 0xAA64;
// "x86 (32-bit)", "x86-64 (64-bit)", "ARM64 (64-bit)", or the machine number for any other.
std::string machineName(uint16_t machine);

// False with a reason when the bytes are no PE image.
bool readPeHeader(const std::vector<uint8_t>& image, PeHeader* header, std::string* error);
bool readPeHeaderFromFile(const std::string& path, PeHeader* header, std::string* error);
// The size of the regular file at `path`; false with a message when there is none, or when it is
// a folder, a device or a pipe (which a reader of module files refuses before opening it).
bool regularFileSize(const std::string& path, uint64_t* size, std::string* error);

// All resources in directory order (type, then name, then language). False with a reason in
// `error` when the bytes are no PE image or the resource directory points outside the file; an
// image without a resource directory gives true and no resources. `header`, when given, gets the
// image's headers once they have been read.
bool readPeResources(const std::vector<uint8_t>& image, std::vector<PeResource>* resources, std::string* error,
                     PeHeader* header = nullptr);
bool readPeResourcesFromFile(const std::string& path, std::vector<PeResource>* resources, std::string* error,
                             PeHeader* header = nullptr);

// The first resource of that type and name; with `language` >= 0 only that language. Null if none.
const PeResource* findResource(const std::vector<PeResource>& resources, const ResourceName& type,
                               const ResourceName& name, int language = -1);

// Well-known type ids.
const uint16_t kResourceTypeString = 6;
const uint16_t kResourceTypeVersion = 16;

// String `id` of a string table (type 6, block id / 16 + 1, 16 counted UTF-16 strings), as
// UTF-8. False when the block or the string is missing or the block is cut short.
bool findResourceString(const std::vector<PeResource>& resources, uint16_t id, std::string* text,
                        uint16_t* language = nullptr);

}  // namespace standin
