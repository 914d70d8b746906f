#include "standin/PeResources.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <set>

namespace standin {

namespace {

uint16_t read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// No filter module comes near this; a larger file is not read.
const uint64_t kMaxModuleFileBytes = 64u << 20;

// The first `most` bytes of a module file (all of them when `whole`, refused beyond
// kMaxModuleFileBytes). Only a regular file: a folder, a device or a pipe is refused before it
// is opened, since reading one may never end.
bool readModuleBytes(const std::string& path, uint64_t most, bool whole, std::vector<uint8_t>* bytes,
                     std::string* error) {
    uint64_t size = 0;
    if (!regularFileSize(path, &size, error)) return false;
    if (whole && size > kMaxModuleFileBytes) {
        *error = path + " holds " + std::to_string(size) + " bytes, more than a filter module's " +
                 std::to_string(kMaxModuleFileBytes);
        return false;
    }
    if (size > most) size = most;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    bytes->resize((size_t)size);
    size_t got = fread(bytes->data(), 1, bytes->size(), file);
    bool failed = ferror(file) != 0;
    fclose(file);
    bytes->resize(got);
    if (failed) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace

bool regularFileSize(const std::string& path, uint64_t* size, std::string* error) {
#ifdef _WIN32
    struct _stati64 info;
    bool found = _stati64(path.c_str(), &info) == 0;
    bool folder = found && (info.st_mode & _S_IFDIR) != 0, regular = found && (info.st_mode & _S_IFREG) != 0;
#else
    struct stat info;
    bool found = stat(path.c_str(), &info) == 0;
    bool folder = found && S_ISDIR(info.st_mode), regular = found && S_ISREG(info.st_mode);
#endif
    if (!found) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    if (folder) {
        *error = path + " is a folder";
        return false;
    }
    if (!regular) {
        *error = path + " is not a regular file (a device, a pipe or a socket)";
        return false;
    }
    *size = (uint64_t)info.st_size;
    return true;
}

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

void appendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back((char)code);
    } else if (code < 0x800) {
        out->push_back((char)(0xC0 | code >> 6));
        out->push_back((char)(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back((char)(0xE0 | code >> 12));
        out->push_back((char)(0x80 | (code >> 6 & 0x3F)));
        out->push_back((char)(0x80 | (code & 0x3F)));
    } else {
        out->push_back((char)(0xF0 | code >> 18));
        out->push_back((char)(0x80 | (code >> 12 & 0x3F)));
        out->push_back((char)(0x80 | (code >> 6 & 0x3F)));
        out->push_back((char)(0x80 | (code & 0x3F)));
    }
}

// `count` little-endian UTF-16 units at `p` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint8_t* p, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = read16(p + 2 * i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            uint32_t low = read16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
                ++i;
                continue;
            }
        }
        appendUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit, &out);
    }
    return out;
}

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class ImageReader {
   public:
    ImageReader(const std::vector<uint8_t>& image, std::string* error) : image_(image), error_(error) {}

    bool parseHeaders() {
        if (image_.size() < 0x40 || image_[0] != 'M' || image_[1] != 'Z') return fail("no MZ header");
        uint32_t pe = read32(&image_[0x3C]);
        if (pe > image_.size() || image_.size() - pe < 24 || read32(&image_[pe]) != 0x00004550)
            return fail("no PE signature");
        uint16_t sectionCount = read16(&image_[pe + 6]);
        uint16_t optionalSize = read16(&image_[pe + 20]);
        size_t optional = (size_t)pe + 24;
        if (image_.size() - optional < optionalSize || optionalSize < 2) return fail("optional header cut short");
        uint16_t magic = read16(&image_[optional]);
        header_.machine = read16(&image_[pe + 4]);
        if (optionalSize >= 20) header_.entryPointRva = read32(&image_[optional + 16]);
        size_t countOffset, directories;
        if (magic == 0x10B) {
            countOffset = 92;
            directories = 96;
        } else if (magic == 0x20B) {
            countOffset = 108;
            directories = 112;
        } else {
            return fail("unknown optional header magic");
        }
        size_t sectionTable = optional + optionalSize;
        if (image_.size() - sectionTable < (size_t)sectionCount * 40) return fail("section table cut short");
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const uint8_t* s = &image_[sectionTable + (size_t)i * 40];
            sections_.push_back({read32(s + 12), read32(s + 8), read32(s + 16), read32(s + 20)});
        }
        // The resource table is data directory 2, present only when the header lists that many.
        if (optionalSize >= countOffset + 4 && read32(&image_[optional + countOffset]) > 2 &&
            optionalSize >= directories + 3 * 8) {
            resourceRva_ = read32(&image_[optional + directories + 16]);
            resourceSize_ = read32(&image_[optional + directories + 20]);
        }
        return true;
    }

    const PeHeader& header() const { return header_; }

    bool hasResources() const { return resourceRva_ != 0 && resourceSize_ != 0; }

    bool readAll(std::vector<PeResource>* resources) {
        PeResource pending;
        return readDirectory(0, 0, &pending, resources);
    }

   private:
    bool fail(const std::string& reason) {
        if (error_) *error_ = reason;
        return false;
    }

    // The file bytes of `size` bytes at `rva`, or null when they do not lie wholly in one
    // section's raw data.
    const uint8_t* at(uint64_t rva, uint64_t size) const {
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress) continue;
            uint64_t within = rva - s.virtualAddress;
            uint64_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
            if (within >= extent && !(within == extent && size == 0)) continue;
            if (within + size > s.rawSize || within + size > extent) return nullptr;
            uint64_t offset = (uint64_t)s.rawOffset + within;
            if (offset + size > image_.size()) return nullptr;
            return image_.data() + offset;
        }
        return nullptr;
    }

    // Offsets inside the resource table are relative to its start.
    const uint8_t* table(uint32_t offset, uint64_t size) const {
        if ((uint64_t)offset + size > resourceSize_) return nullptr;
        return at((uint64_t)resourceRva_ + offset, size);
    }

    bool readName(uint32_t field, ResourceName* name) {
        if (!(field & 0x80000000u)) {
            *name = ResourceName::fromId((uint16_t)field);
            return field <= 0xFFFF || fail("resource id above 16 bits");
        }
        uint32_t offset = field & 0x7FFFFFFFu;
        const uint8_t* length = table(offset, 2);
        if (!length) return fail("resource name outside the resource table");
        const uint8_t* units = table(offset + 2, 2u * read16(length));
        if (!units) return fail("resource name outside the resource table");
        name->isId = false;
        name->id = 0;
        name->text = utf16ToUtf8(units, read16(length));
        return true;
    }

    // Level 0 lists types, 1 names, 2 languages; data entries hang only under level 2.
    // Each directory is read once: a directory that two entries point at (or one of its own
    // ancestors) is refused, so the leaves stay fewer than the table has entries. The data of
    // all leaves together may not exceed the file, which holds it once.
    bool readDirectory(uint32_t offset, int level, PeResource* pending, std::vector<PeResource>* resources) {
        if (!visited_.insert(offset).second) return fail("resource directory reached twice");
        const uint8_t* head = table(offset, 16);
        if (!head) return fail("resource directory outside the resource table");
        uint32_t count = (uint32_t)read16(head + 12) + read16(head + 14);
        const uint8_t* entries = table(offset + 16, (uint64_t)count * 8);
        if (!entries) return fail("resource directory entries outside the resource table");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t nameField = read32(entries + 8 * i);
            uint32_t target = read32(entries + 8 * i + 4);
            bool isDirectory = (target & 0x80000000u) != 0;
            if (isDirectory != (level < 2)) return fail("resource directory nested other than type, name, language");
            if (level == 0) {
                if (!readName(nameField, &pending->type)) return false;
            } else if (level == 1) {
                if (!readName(nameField, &pending->name)) return false;
            } else {
                if (nameField & 0x80000000u) return fail("resource language given as a string");
                pending->language = (uint16_t)nameField;
            }
            if (isDirectory) {
                if (!readDirectory(target & 0x7FFFFFFFu, level + 1, pending, resources)) return false;
                continue;
            }
            const uint8_t* entry = table(target, 16);
            if (!entry) return fail("resource data entry outside the resource table");
            uint32_t rva = read32(entry), size = read32(entry + 4);
            const uint8_t* data = at(rva, size);
            if (!data) return fail("resource data outside the file's sections");
            dataBytes_ += size;
            if (dataBytes_ > image_.size()) return fail("resource data larger than the file");
            PeResource resource = *pending;
            resource.codePage = read32(entry + 8);
            resource.rva = rva;
            resource.data.assign(data, data + size);
            resources->push_back(std::move(resource));
        }
        return true;
    }

    const std::vector<uint8_t>& image_;
    std::string* error_;
    std::vector<Section> sections_;
    PeHeader header_;
    uint32_t resourceRva_ = 0, resourceSize_ = 0;
    std::set<uint32_t> visited_;
    uint64_t dataBytes_ = 0;
};

}  // namespace

ResourceName ResourceName::fromId(uint16_t id) {
    ResourceName name;
    name.id = id;
    return name;
}

ResourceName ResourceName::fromText(const std::string& text) {
    ResourceName name;
    name.isId = false;
    name.text = text;
    return name;
}

bool ResourceName::matches(const ResourceName& other) const {
    if (isId != other.isId) return false;
    if (isId) return id == other.id;
    if (text.size() != other.text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (asciiUpper(text[i]) != asciiUpper(other.text[i])) return false;
    return true;
}

std::string ResourceName::describe() const { return isId ? std::to_string(id) : "\"" + text + "\""; }

std::string machineName(uint16_t machine) {
    if (machine == kMachineX86) return "x86 (32-bit)";
    if (machine == kMachineX64) return "x86-64 (64-bit)";
    if (machine == kMachineArm64) return "ARM64 (64-bit)";
    char text[32];
    snprintf(text, sizeof text, "machine 0x%04X", machine);
    return text;
}

bool readPeHeader(const std::vector<uint8_t>& image, PeHeader* header, std::string* error) {
    ImageReader reader(image, error);
    if (!reader.parseHeaders()) return false;
    *header = reader.header();
    return true;
}

bool readPeHeaderFromFile(const std::string& path, PeHeader* header, std::string* error) {
    // The headers lie in the first pages; the section table may reach a little further.
    std::vector<uint8_t> image;
    std::string reason;
    if (!readModuleBytes(path, 64 * 1024, false, &image, &reason)) {
        if (error) *error = reason;
        return false;
    }
    if (!readPeHeader(image, header, &reason)) {
        if (error) *error = path + ": " + reason;
        return false;
    }
    return true;
}

bool readPeResources(const std::vector<uint8_t>& image, std::vector<PeResource>* resources, std::string* error,
                     PeHeader* header) {
    resources->clear();
    ImageReader reader(image, error);
    if (!reader.parseHeaders()) return false;
    if (header) *header = reader.header();
    if (!reader.hasResources()) return true;
    if (!reader.readAll(resources)) {
        resources->clear();
        return false;
    }
    return true;
}

bool readPeResourcesFromFile(const std::string& path, std::vector<PeResource>* resources, std::string* error,
                             PeHeader* header) {
    resources->clear();
    std::vector<uint8_t> image;
    std::string reason;
    if (!readModuleBytes(path, kMaxModuleFileBytes, true, &image, &reason)) {
        if (error) *error = reason;
        return false;
    }
    if (!readPeResources(image, resources, &reason, header)) {
        if (error) *error = path + ": " + reason;
        return false;
    }
    return true;
}

const PeResource* findResource(const std::vector<PeResource>& resources, const ResourceName& type,
                               const ResourceName& name, int language) {
    for (const PeResource& r : resources)
        if (r.type.matches(type) && r.name.matches(name) && (language < 0 || r.language == language)) return &r;
    return nullptr;
}

bool findResourceString(const std::vector<PeResource>& resources, uint16_t id, std::string* text, uint16_t* language) {
    const PeResource* block = findResource(resources, ResourceName::fromId(kResourceTypeString),
                                           ResourceName::fromId((uint16_t)(id / 16 + 1)));
    if (!block) return false;
    size_t offset = 0;
    for (unsigned index = 0; index <= id % 16u; ++index) {
        if (block->data.size() - offset < 2) return false;
        size_t length = read16(&block->data[offset]);
        offset += 2;
        if ((block->data.size() - offset) / 2 < length) return false;
        if (index == id % 16u) {
            if (length == 0) return false;
            *text = utf16ToUtf8(&block->data[offset], length);
            if (language) *language = block->language;
            return true;
        }
        offset += 2 * length;
    }
    return false;
}

}  // namespace standin
