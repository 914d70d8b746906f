// The stand-in host's scripting: a key/value store behind the descriptor suite.
//
// A descriptor handle is a handle of the stand-in's own handle suite holding the encoded items
// (encodeDescriptor). Read tokens deliver the items in stored order; every get checks the type
// stored under the key and fails for another one. Write tokens collect puts (a key put again
// keeps its place and takes the new value). The procedures are plain C callbacks: they find the
// suite of the host whose call is in progress (Host::current), else the newest live suite.
#pragma once

#include <string>
#include <vector>

#include "hostapi/HostApi.h"

namespace standin {

// Value types besides typeInteger ('long') and typeFloat ('doub').
const DescriptorTypeID typeBoolean = PI_FOURCC('b', 'o', 'o', 'l');
const DescriptorTypeID typeText = PI_FOURCC('T', 'E', 'X', 'T');
const DescriptorTypeID typeUnitFloat = PI_FOURCC('U', 'n', 't', 'F');
const DescriptorTypeID typeEnumerated = PI_FOURCC('e', 'n', 'u', 'm');
const DescriptorTypeID typeClass = PI_FOURCC('t', 'y', 'p', 'e');
const DescriptorTypeID typeAlias = PI_FOURCC('a', 'l', 'i', 's');
const DescriptorTypeID typeObject = PI_FOURCC('O', 'b', 'j', 'c');

// Flags that getKeyProc reports.
const int32 actionSimpleParameter = 0;
const int32 actionEnumeratedParameter = 0x2000;
const int32 actionScopedParameter = 0x40000000;
const int32 actionObjectParameter = (int32)0x80000000u;

// The store's error for a get of another type than the key holds, or a get without a key.
const OSErr kDescriptorTypeMismatch = paramErr;
// A value the pinned gets had to bring into range (a warning, not an error).
const OSErr coercedParamErr = 2;

struct DescriptorItem {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32 flags = actionSimpleParameter;
    int32 integer = 0;  // long, bool (0 or 1)
    real64 number = 0;  // doub, UntF
    uint32 code = 0;    // unit of UntF, type of enum, class of type and Objc
    uint32 value = 0;   // value of enum
    std::string bytes;  // TEXT, alis; the encoded descriptor of Objc

    static DescriptorItem integerItem(DescriptorKeyID key, int32 value);
    static DescriptorItem floatItem(DescriptorKeyID key, real64 value);
    static DescriptorItem booleanItem(DescriptorKeyID key, bool value);
    static DescriptorItem textItem(DescriptorKeyID key, const std::string& text);
};

struct Descriptor {
    std::vector<DescriptorItem> items;  // in the order the host delivers them

    // The first item with `key`, or null.
    const DescriptorItem* find(DescriptorKeyID key) const;
    // Replaces the first item with the same key, or appends.
    void put(const DescriptorItem& item);
    bool operator==(const Descriptor& other) const;
};
bool operator==(const DescriptorItem& a, const DescriptorItem& b);

// The bytes of a descriptor handle, and back. decodeDescriptor is false for bytes that are
// not a well-formed encoding.
std::string encodeDescriptor(const Descriptor& descriptor);
bool decodeDescriptor(const std::string& bytes, Descriptor* descriptor);
// A new handle of the stand-in's suite holding the descriptor; null when memory runs out.
Handle newDescriptorHandle(const Descriptor& descriptor);
// False when the handle is not a live handle of the stand-in's suite or not a descriptor.
bool readDescriptorHandle(Handle handle, Descriptor* descriptor);

// The broken suites that a plug-in has to tell apart from a usable one.
enum class DescriptorSuiteVariant {
    full,                // version 0, 18 read and 16 write procedures
    noParameters,        // descriptorParameters null
    parametersVersion1,  // descriptorParametersVersion 1
    readProcs17,         // numReadDescriptorProcs 17
    nullReadProc,        // getPinnedUnitFloatProc null
    writeProcs15,        // numWriteDescriptorProcs 15
    countsZero,          // every procedure, but every version and count field 0
    nullProcedures,      // both procedure tables with every pointer null
};

class DescriptorSuite {
   public:
    DescriptorSuite();
    ~DescriptorSuite();
    DescriptorSuite(const DescriptorSuite&) = delete;
    DescriptorSuite& operator=(const DescriptorSuite&) = delete;

    // What the record's descriptorParameters points to; null for the noParameters variant.
    PIDescriptorParameters* parameters();
    // Resets the block and both procedure tables to the variant (descriptor and play and
    // record options stay). Tests may change single slots through readProcs and writeProcs.
    void setVariant(DescriptorSuiteVariant variant);
    ReadDescriptorProcs& readProcs() { return readProcs_; }
    WriteDescriptorProcs& writeProcs() { return writeProcs_; }

    // Hands the descriptor in for playback: a new handle in `descriptor` (one still there is
    // released first), with the play option (plugInDialogDontDisplay, ...Display, ...Silent).
    // False when the handle can't be made.
    bool setPlayback(const Descriptor& descriptor, int16 playInfo);
    void setPlayInfo(int16 playInfo) { parameters_.playInfo = playInfo; }
    // No descriptor to play (the one still there is released), with the play option.
    void clearPlayback(int16 playInfo);
    int16 recordInfo() const { return parameters_.recordInfo; }

    // Taken by closeReadDescriptorProc instead of its own result when not 0.
    void setCloseError(OSErr error) { closeError_ = error; }
    // Makes openReadDescriptorProc give no token.
    void setFailOpenRead(bool fail) { failOpenRead_ = fail; }

    // After finish, as a host keeps the recorded action: when `descriptor` holds the handle
    // that closeWriteDescriptorProc made, decodes it into the recorded descriptor, releases
    // the handle and clears the field. True when it took one.
    bool keepRecorded();
    bool hasRecorded() const { return hasRecorded_; }
    // Before a run whose own recording is to be told apart from an earlier one's.
    void forgetRecorded() { hasRecorded_ = false; }
    const Descriptor& recorded() const { return recorded_; }

    // For tests: the key arrays of the reads so far, as the host left them at close, and the
    // number of tokens not yet closed.
    const std::vector<std::vector<DescriptorKeyID>>& keyArraysAtClose() const { return keyArraysAtClose_; }
    int openReadTokens() const { return (int)readTokens_.size(); }
    int openWriteTokens() const { return (int)writeTokens_.size(); }

    // Frees every token still open and every descriptor handle the suite made that is still live.
    void releaseAll();

    // Host side of the procedures.
    struct ReadToken;
    struct WriteToken;
    ReadToken* openRead(Handle descriptor, DescriptorKeyID* keys);
    OSErr closeRead(ReadToken* token);
    ReadToken* findRead(PIReadDescriptor token);
    WriteToken* openWrite();
    OSErr closeWrite(WriteToken* token, PIDescriptorHandle* descriptor);
    WriteToken* findWrite(PIWriteDescriptor token);
    Handle makeHandle(const std::string& bytes);

   private:
    void pruneHandles();

    PIDescriptorParameters parameters_;
    ReadDescriptorProcs readProcs_;
    WriteDescriptorProcs writeProcs_;
    bool offered_ = true;
    OSErr closeError_ = noErr;
    bool failOpenRead_ = false;
    std::vector<ReadToken*> readTokens_;
    std::vector<WriteToken*> writeTokens_;
    std::vector<Handle> handles_;  // every handle the suite made, pruned of released ones
    Handle written_ = nullptr;     // the handle the last closeWriteDescriptorProc made
    bool hasRecorded_ = false;
    Descriptor recorded_;
    std::vector<std::vector<DescriptorKeyID>> keyArraysAtClose_;
};

}  // namespace standin
