// The host's filter plug-in interface: structures, callbacks and constants.
// Declared from the binary layout of the 32- and 64-bit Windows interface (one declaration for
// both: pointer-sized values are pointers or intptr_t, never long); names are spelled as the
// host interface spells them. This is the only file that knows the host's structure layout;
// pointer-size assumptions live here (and in the PseudoHandle) only.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every host callback and the entry point use the C calling convention on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define PI_CDECL __cdecl
#else
#define PI_CDECL
#endif

typedef int8_t int8;
typedef int16_t int16;
typedef int32_t int32;
typedef int64_t int64;
typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;
typedef uint8_t unsigned8;
typedef uint16_t unsigned16;
typedef uint32_t unsigned32;

// 0 is false, any other byte is true; never a C++ bool.
typedef unsigned char Boolean;
// Sixteen bits wide, so a code has to lie between -32768 and 32767; the most negative one declared
// below, -30900, still fits.
typedef int16 OSErr;
typedef int32 Fixed;  // 16.16 fixed point, 1.0 = 0x10000
typedef uint32 OSType;
typedef uint32 ResType;
typedef uint32 DescType;
typedef uint32 PIType;
typedef char* Ptr;
// The double indirection lets the owner of the block move it: the master pointer is updated while
// the Handle itself stays the same. A data pointer copied out of it can therefore go stale unless
// the block is locked.
typedef char** Handle;  // dereference once to reach the data
typedef Handle PIDescriptorHandle;
// A Pascal string: byte 0 holds the length and up to 255 characters follow, with no terminating
// zero. "abc" is stored as 3, 'a', 'b', 'c', so C string functions must not be used on it
// directly.
typedef unsigned char Str255[256];
typedef const unsigned char* ConstStr255Param;
typedef unsigned char FilterColor[4];
typedef double real64;

typedef uint32 DescriptorKeyID;
typedef uint32 DescriptorTypeID;
typedef uint32 DescriptorUnitID;
typedef uint32 DescriptorEnumID;
typedef uint32 DescriptorClassID;
// An array type of unknown bound has no sizeof, so a list of keys needs a terminator to mark its
// end; by the host's convention that is a zero key.
typedef uint32 DescriptorKeyIDArray[];

// These two are never defined here, so their pointers are mere tokens that can't be dereferenced.
// Two distinct types instead of void* make the compiler reject a read token passed to a writing
// callback and the reverse.
struct PIOpaqueReadDescriptor;
struct PIOpaqueWriteDescriptor;
typedef PIOpaqueReadDescriptor* PIReadDescriptor;
typedef PIOpaqueWriteDescriptor* PIWriteDescriptor;

// Four-character code: the first character is the most significant byte.
#define PI_FOURCC(a, b, c, d) \
    ((uint32)(((uint32)(uint8)(a) << 24) | ((uint32)(uint8)(b) << 16) | ((uint32)(uint8)(c) << 8) | (uint32)(uint8)(d)))

// The row comes first, the opposite of the usual x, y order, so a positional initializer for
// column 10, row 20 is {20, 10}.
struct Point {
    int16 v;  // row
    int16 h;  // column
};

// bottom and right are exclusive.
struct Rect {
    // Sixteen-bit edges reach 32767 at most. An area 640 wide and 480 high at the origin is {0, 0,
    // 480, 640}: its width is right - left and its height bottom - top, and equal edges make it
    // empty.
    int16 top;
    int16 left;
    int16 bottom;
    int16 right;
};

struct VPoint {
    int32 v;
    int32 h;
};

// Same edge order as Rect, but each edge takes 4 bytes instead of 2, so the two can't be cast into
// each other; convert edge by edge and check the range when narrowing to Rect.
struct VRect {
    int32 top;
    int32 left;
    int32 bottom;
    int32 right;
};

struct PSRGBColor {
    uint16 red;
    uint16 green;
    uint16 blue;
};
typedef PSRGBColor RGBColor;

// Ten Fixed values, 40 bytes, held by value inside FilterRecord: adding or removing one shifts
// every later member of the record. A gamma of 2.5 is stored as 0x28000.
struct PlugInMonitor {
    Fixed gamma;
    Fixed redX;
    Fixed redY;
    Fixed greenX;
    Fixed greenY;
    Fixed blueX;
    Fixed blueY;
    Fixed whiteX;
    Fixed whiteY;
    Fixed ambient;
};

struct PlatformData {
    // Pointer-sized because a window handle is 4 bytes in a 32-bit process and 8 in a 64-bit one;
    // an int32 here would give the structure the wrong size on 64-bit Windows.
    intptr_t hwnd;  // the window that should own the plug-in's dialogs
};

struct FilterCaseInfo {
    char inputHandling;
    char outputHandling;
    char flags1;
    char flags2;
};

// Carries 32-bit counterparts of the record's 16-bit sizes and rectangles, for documents whose
// coordinates pass 32767. The first member is the plug-in's answer to the host: non-zero says that
// it works with these fields instead of the 16-bit ones.
struct BigDocumentStruct {
    int32 PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint floatCoord32;
    VPoint wholeSize32;
};

// Pointers to these types are all that the declarations below need, so a forward declaration is
// enough; PSPixelMap is defined further down, after the callback type that takes it.
struct SPBasicSuite;
struct ReadImageDocumentDesc;
struct ColorServicesInfo;
struct PSPixelMap;

// Direct callbacks of the record.
typedef Boolean(PI_CDECL* TestAbortProc)(void);
typedef void(PI_CDECL* ProgressProc)(int32 done, int32 total);
typedef void(PI_CDECL* HostProc)(int16 selector, intptr_t* data);
typedef void(PI_CDECL* ProcessEventProc)(void* event);
// The destination is given as row, then column, in the same order as VPoint. The rectangle is
// passed by address and selects the part of the source map to draw.
typedef OSErr(PI_CDECL* DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect, int32 dstRow, int32 dstCol,
                                           void* platformContext);
typedef OSErr(PI_CDECL* AdvanceStateProc)(void);
typedef OSErr(PI_CDECL* ColorServicesProc)(ColorServicesInfo* info);
// Two output parameters share one call: a property that fits in a pointer-sized integer comes back
// through simpleProperty, a larger one as a block through complexProperty. Which of them is filled
// depends on the key.
typedef OSErr(PI_CDECL* GetPropertyProc)(PIType signature, PIType key, int32 index, intptr_t* simpleProperty,
                                         Handle* complexProperty);

// Handle suite.
typedef Handle(PI_CDECL* NewPIHandleProc)(int32 size);
typedef void(PI_CDECL* DisposePIHandleProc)(Handle h);
typedef int32(PI_CDECL* GetPIHandleSizeProc)(Handle h);
// Resizing may move the block, so any data pointer taken from the handle earlier must be fetched
// again afterwards.
typedef OSErr(PI_CDECL* SetPIHandleSizeProc)(Handle h, int32 newSize);
// The returned pointer is meant for use until the matching unlock call; pair each lock with an
// unlock on every path, error returns included.
typedef Ptr(PI_CDECL* LockPIHandleProc)(Handle h, Boolean moveHigh);
typedef void(PI_CDECL* UnlockPIHandleProc)(Handle h);
typedef void(PI_CDECL* RecoverSpaceProc)(int32 size);
typedef void(PI_CDECL* DisposeRegularHandlePIHandleProc)(Handle h);

// A table of function pointers behind a version and a count. The order of the members is the
// interface: swapping two of them would compile and call the wrong host function. On 64-bit, four
// bytes of padding follow the two 16-bit members, so newProc sits at offset 8, against 4 on
// 32-bit.
struct HandleProcs {
    int16 handleProcsVersion;
    int16 numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandlePIHandleProc disposeRegularHandleProc;
};

// Descriptor suite: reading.
struct PIDescriptorSimpleReference;
// Starts a reading pass: open returns a token, getKeyProc is called until it returns false, the
// getter that matches the reported type fetches each value, and the close call ends the pass. The
// key list names the keys that the caller expects.
typedef PIReadDescriptor(PI_CDECL* OpenReadDescriptorProc)(PIDescriptorHandle descriptor, DescriptorKeyID* keys);
typedef OSErr(PI_CDECL* CloseReadDescriptorProc)(PIReadDescriptor token);
// Returns a Boolean where the getters return an OSErr: false means that no further key is left,
// not that something failed. Errors of the pass are reported by the close call.
typedef Boolean(PI_CDECL* GetKeyProc)(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type,
                                      int32* flags);
typedef OSErr(PI_CDECL* GetIntegerProc)(PIReadDescriptor token, int32* value);
typedef OSErr(PI_CDECL* GetFloatProc)(PIReadDescriptor token, real64* value);
typedef OSErr(PI_CDECL* GetUnitFloatProc)(PIReadDescriptor token, DescriptorUnitID* unit, real64* value);
typedef OSErr(PI_CDECL* GetBooleanProc)(PIReadDescriptor token, Boolean* value);
typedef OSErr(PI_CDECL* GetTextProc)(PIReadDescriptor token, Handle* value);
typedef OSErr(PI_CDECL* GetAliasProc)(PIReadDescriptor token, Handle* value);
typedef OSErr(PI_CDECL* GetEnumeratedProc)(PIReadDescriptor token, DescriptorEnumID* value);
typedef OSErr(PI_CDECL* GetClassProc)(PIReadDescriptor token, DescriptorTypeID* value);
typedef OSErr(PI_CDECL* GetSimpleReferenceProc)(PIReadDescriptor token, PIDescriptorSimpleReference* value);
typedef OSErr(PI_CDECL* GetObjectProc)(PIReadDescriptor token, DescriptorTypeID* type, PIDescriptorHandle* value);
typedef OSErr(PI_CDECL* GetCountProc)(PIReadDescriptor token, uint32* value);
typedef OSErr(PI_CDECL* GetStringProc)(PIReadDescriptor token, Str255* value);
// The host clamps the value to the bounds: a stored 12 read with min 0 and max 10 arrives as 10.
// It can report that clamping through a non-zero result, so such a result doesn't by itself mean
// that no value was delivered.
typedef OSErr(PI_CDECL* GetPinnedIntegerProc)(PIReadDescriptor token, int32 min, int32 max, int32* value);
typedef OSErr(PI_CDECL* GetPinnedFloatProc)(PIReadDescriptor token, const real64* min, const real64* max,
                                            real64* value);
typedef OSErr(PI_CDECL* GetPinnedUnitFloatProc)(PIReadDescriptor token, const real64* min, const real64* max,
                                                DescriptorUnitID* unit, real64* value);

// Eighteen pointers, matching kCurrentReadDescriptorProcsCount. A host that reports a smaller
// count may provide a shorter table, so check the version and the count before using the later
// members.
struct ReadDescriptorProcs {
    int16 readDescriptorProcsVersion;
    int16 numReadDescriptorProcs;
    OpenReadDescriptorProc openReadDescriptorProc;
    CloseReadDescriptorProc closeReadDescriptorProc;
    GetKeyProc getKeyProc;
    GetIntegerProc getIntegerProc;
    GetFloatProc getFloatProc;
    GetUnitFloatProc getUnitFloatProc;
    GetBooleanProc getBooleanProc;
    GetTextProc getTextProc;
    GetAliasProc getAliasProc;
    GetEnumeratedProc getEnumeratedProc;
    GetClassProc getClassProc;
    GetSimpleReferenceProc getSimpleReferenceProc;
    GetObjectProc getObjectProc;
    GetCountProc getCountProc;
    GetStringProc getStringProc;
    GetPinnedIntegerProc getPinnedIntegerProc;
    GetPinnedFloatProc getPinnedFloatProc;
    GetPinnedUnitFloatProc getPinnedUnitFloatProc;
};

// Descriptor suite: writing.
typedef PIWriteDescriptor(PI_CDECL* OpenWriteDescriptorProc)(void);
// The finished descriptor is delivered here, through the output parameter; the put calls before it
// only add entries to the token. Even after a failed put the token still has to be closed.
typedef OSErr(PI_CDECL* CloseWriteDescriptorProc)(PIWriteDescriptor token, PIDescriptorHandle* descriptor);
typedef OSErr(PI_CDECL* PutIntegerProc)(PIWriteDescriptor token, DescriptorKeyID key, int32 value);
// Floating-point values go by address, unlike the integers and Booleans of this suite; the
// pointed-to double has to live until the call returns.
typedef OSErr(PI_CDECL* PutFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, const real64* value);
typedef OSErr(PI_CDECL* PutUnitFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorUnitID unit,
                                          const real64* value);
typedef OSErr(PI_CDECL* PutBooleanProc)(PIWriteDescriptor token, DescriptorKeyID key, Boolean value);
typedef OSErr(PI_CDECL* PutTextProc)(PIWriteDescriptor token, DescriptorKeyID key, Handle value);
typedef OSErr(PI_CDECL* PutAliasProc)(PIWriteDescriptor token, DescriptorKeyID key, Handle value);
typedef OSErr(PI_CDECL* PutEnumeratedProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                           DescriptorEnumID value);
typedef OSErr(PI_CDECL* PutClassProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID value);
typedef OSErr(PI_CDECL* PutSimpleReferenceProc)(PIWriteDescriptor token, DescriptorKeyID key,
                                                const PIDescriptorSimpleReference* value);
typedef OSErr(PI_CDECL* PutObjectProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                       PIDescriptorHandle value);
typedef OSErr(PI_CDECL* PutCountProc)(PIWriteDescriptor token, DescriptorKeyID key, uint32 count);
typedef OSErr(PI_CDECL* PutStringProc)(PIWriteDescriptor token, DescriptorKeyID key, ConstStr255Param value);
typedef OSErr(PI_CDECL* PutScopedClassProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID value);
typedef OSErr(PI_CDECL* PutScopedObjectProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type,
                                             PIDescriptorHandle value);

// Sixteen pointers, matching kCurrentWriteDescriptorProcsCount. As in the reading table, their
// order must stay as it is, and the count tells how far the host's table reaches.
struct WriteDescriptorProcs {
    int16 writeDescriptorProcsVersion;
    int16 numWriteDescriptorProcs;
    OpenWriteDescriptorProc openWriteDescriptorProc;
    CloseWriteDescriptorProc closeWriteDescriptorProc;
    PutIntegerProc putIntegerProc;
    PutFloatProc putFloatProc;
    PutUnitFloatProc putUnitFloatProc;
    PutBooleanProc putBooleanProc;
    PutTextProc putTextProc;
    PutAliasProc putAliasProc;
    PutEnumeratedProc putEnumeratedProc;
    PutClassProc putClassProc;
    PutSimpleReferenceProc putSimpleReferenceProc;
    PutObjectProc putObjectProc;
    PutCountProc putCountProc;
    PutStringProc putStringProc;
    PutScopedClassProc putScopedClassProc;
    PutScopedObjectProc putScopedObjectProc;
};

// Links scripting to the record. The three 16-bit members end at byte 6 and two bytes of padding
// follow, so descriptor sits at offset 8 in both 32- and 64-bit builds.
struct PIDescriptorParameters {
    int16 descriptorParametersVersion;
    // Set by the host to one of the values plugInDialogDontDisplay, plugInDialogDisplay or
    // plugInDialogSilent, telling the plug-in whether to show its dialog during playback.
    int16 playInfo;
    // Set by the plug-in from the other enumeration, plugInDialogOptional to plugInDialogNone. The
    // numbers overlap with those of playInfo: 1 means "display" there but "required" here, and the
    // compiler won't notice a mix-up.
    int16 recordInfo;
    PIDescriptorHandle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

// A linked list through next, so a map can carry several masks. maskDescription takes one of the
// kSimplePSMask to kInvertPSMask values.
struct PSPixelMask {
    PSPixelMask* next;
    void* maskData;
    int32 rowBytes;
    int32 colBytes;
    int32 maskDescription;
};

struct PSPixelOverlay {
    PSPixelOverlay* next;
    void* data;
    int32 rowBytes;
    int32 colBytes;
    uint8 r;
    uint8 g;
    uint8 b;
    uint8 opacity;
    int32 overlayAlgorithm;
};

// Describes pixels by byte steps: a sample lies at baseAddr + row * rowBytes + column * colBytes +
// plane * planeBytes, with row and column counted from the top left of bounds. Interleaved 8-bit
// RGB has colBytes 3 and planeBytes 1. The version set by the caller tells the host how many of
// the later members it may read, so fill in all members up to that version.
struct PSPixelMap {
    int32 version;
    VRect bounds;
    int32 imageMode;
    int32 rowBytes;
    int32 colBytes;
    int32 planeBytes;
    void* baseAddr;
    // version 1
    PSPixelMask* mat;
    PSPixelMask* masks;
    int32 maskPhaseRow;
    int32 maskPhaseCol;
    // version 2
    PSPixelOverlay* pixelOverlays;
    uint32 colorManagementOptions;
    // version 3
    int16 depth;
};

// Suites the plug-in never calls, declared for the record's layout.
struct BufferProcs {
    // The callbacks in this and the next four tables are plain void*: that keeps their size and
    // offsets but makes an accidental call a compile error.
    int16 bufferProcsVersion;
    int16 numBufferProcs;
    void* allocateProc;
    void* lockProc;
    void* unlockProc;
    void* freeProc;
    void* spaceProc;
    void* reserveProc;
    void* allocateProc64;
    void* spaceProc64;
};

struct ResourceProcs {
    int16 resourceProcsVersion;
    int16 numResourceProcs;
    void* countProc;
    void* getProc;
    void* deleteProc;
    void* addProc;
};

struct PropertyProcs {
    int16 propertyProcsVersion;
    int16 numPropertyProcs;
    void* getPropertyProc;
    void* setPropertyProc;
};

struct ImageServicesProcs {
    int16 imageServicesProcsVersion;
    int16 numImageServicesProcs;
    void* interpolate1DProc;
    void* interpolate2DProc;
    void* interpolate1DMultiProc;
    void* interpolate2DMultiProc;
    void* interpolate1DMulti32Proc;
    void* interpolate2DMulti32Proc;
};

struct ChannelPortProcs {
    int16 channelPortProcsVersion;
    int16 numChannelPortProcs;
    void* readPixelsProc;
    void* writeBasePixelsProc;
    void* readPortForWritePortProc;
};

// Passed instead of the FilterRecord for the about selector.
struct AboutRecord {
    // Three pointers and 244 reserved bytes make 256 bytes in a 32-bit build. The layout has
    // nothing in common with FilterRecord past the first bytes, so look at the selector before
    // casting the parameter block.
    void* platformData;  // PlatformData*
    SPBasicSuite* sSPBasic;
    void* plugInRef;
    char reserved[244];
};

// The host allocates the record at the size of its own declaration (452 bytes is common):
// never copy, clear or assign it as a whole, and use nothing beyond descriptorParameters.
// Hosts on Windows lay it out packed to 4 bytes; the native build keeps natural alignment.
#if defined(_WIN32)
#pragma pack(push, 4)
#endif
// Packing matters most on 64-bit Windows: abortProc follows the 4-byte serialNumber at offset 4,
// where natural alignment would put it at 8 and shift everything behind it. Every member's type
// and position is part of the binary contract, including those that the plug-in ignores.
struct FilterRecord {
    int32 serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point imageSize;
    int16 planes;
    // Rect and PSRGBColor need only 2-byte alignment, so in the 32-bit layout filterRect starts at
    // 22, right behind planes, and the two colors at 30 and 36. Two padding bytes then bring
    // maxSpace to 44.
    Rect filterRect;
    PSRGBColor background;
    PSRGBColor foreground;
    int32 maxSpace;
    int32 bufferSpace;
    // The plug-in writes here which area it wants next, and the host loads it before the next
    // call. Setting inRect, outRect and maskRect all to empty rectangles ends the sequence of
    // continue calls; leaving one filled keeps the host calling.
    Rect inRect;
    // First and last plane, both inclusive, unlike the edges of a Rect: planes 0 to 2 are three
    // planes, inHiPlane - inLoPlane + 1.
    int16 inLoPlane;
    int16 inHiPlane;
    Rect outRect;
    int16 outLoPlane;
    int16 outHiPlane;
    void* inData;
    // The step from one row to the next, which may be larger than the pixels of a row need.
    // Advance by this value and never by a computed width; the first byte of inData belongs to the
    // top left of inRect.
    int32 inRowBytes;
    void* outData;
    int32 outRowBytes;
    // Three single bytes at 92 to 94 in the 32-bit layout, then one byte of padding before
    // maskRect at 96. Widening any of them to an int would break the offsets that follow.
    Boolean isFloating;
    Boolean haveMask;
    Boolean autoMask;
    Rect maskRect;
    void* maskData;
    int32 maskRowBytes;
    FilterColor backColor;
    FilterColor foreColor;
    OSType hostSig;
    HostProc hostProc;
    int16 imageMode;
    // Fixed-point, so a resolution of 72 is stored as 0x00480000; shift right by 16 for the whole
    // part.
    Fixed imageHRes;
    Fixed imageVRes;
    Point floatCoord;
    Point wholeSize;
    PlugInMonitor monitor;
    // Untyped in the record; it points to a PlatformData, as in AboutRecord, and needs a cast to
    // reach hwnd.
    void* platformData;
    BufferProcs* bufferProcs;
    ResourceProcs* resourceProcs;
    ProcessEventProc processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    Boolean supportsDummyChannels;
    Boolean supportsAlternateLayouts;
    int16 wantLayout;
    int16 filterCase;
    int16 dummyPlaneValue;
    void* premiereHook;
    AdvanceStateProc advanceState;
    Boolean supportsAbsolute;
    Boolean wantsAbsolute;
    GetPropertyProc getPropertyObsolete;
    Boolean cannotUndo;
    Boolean supportsPadding;
    // Takes one of the negative plugInWantsEdgeReplication family or a fill value from 0 to 255,
    // for areas requested outside the image.
    int16 inputPadding;
    int16 outputPadding;
    int16 maskPadding;
    char samplingSupport;
    char reservedByte;
    Fixed inputRate;
    Fixed maskRate;
    ColorServicesProc colorServices;
    int16 inLayerPlanes;
    int16 inTransparencyMask;
    int16 inLayerMasks;
    int16 inInvertedLayerMasks;
    int16 inNonLayerPlanes;
    int16 outLayerPlanes;
    int16 outTransparencyMask;
    int16 outLayerMasks;
    int16 outInvertedLayerMasks;
    int16 outNonLayerPlanes;
    int16 absLayerPlanes;
    int16 absTransparencyMask;
    int16 absLayerMasks;
    int16 absInvertedLayerMasks;
    int16 absNonLayerPlanes;
    int16 inPreDummyPlanes;
    int16 inPostDummyPlanes;
    int16 outPreDummyPlanes;
    int16 outPostDummyPlanes;
    // Column and plane steps complete the row step above. The nineteen 16-bit members before it
    // start at 260 in the 32-bit layout and end at 298, so two bytes of padding put this one at
    // 300.
    int32 inColumnBytes;
    int32 inPlaneBytes;
    int32 outColumnBytes;
    int32 outPlaneBytes;
    ImageServicesProcs* imageServicesProcs;
    PropertyProcs* propertyProcs;
    int16 inTileHeight;
    int16 inTileWidth;
    Point inTileOrigin;
    int16 absTileHeight;
    int16 absTileWidth;
    Point absTileOrigin;
    int16 outTileHeight;
    int16 outTileWidth;
    Point outTileOrigin;
    int16 maskTileHeight;
    int16 maskTileWidth;
    Point maskTileOrigin;
    // At offset 356 in the 32-bit layout, so it ends at 360, well inside a 452-byte record. Being
    // a pointer, it can be null in a host without scripting, so test it before use.
    PIDescriptorParameters* descriptorParameters;
    Str255* errorString;
    ChannelPortProcs* channelPortProcs;
    ReadImageDocumentDesc* documentInfo;
    SPBasicSuite* sSPBasic;
    void* plugInRef;
    int32 depth;
    Handle iCCprofileData;
    int32 iCCprofileSize;
    int32 canUseICCProfiles;
    int32 hasImageScrap;
    BigDocumentStruct* bigDocumentData;
    PIDescriptorParameters* input3DScene;
    PIDescriptorParameters* output3DScene;
    Boolean createNewLayer;
    Handle iCCWorkingProfileData;
    int32 iCCWorkingProfileSize;
    int64 bufferSpace64;
    int64 maxSpace64;
    Boolean allowOverrangeColors;
    // These bytes run from 441 to 485 in the 32-bit Windows layout, and the structure is rounded
    // up to 488. That is more than 452, so sizeof(FilterRecord) can't tell how much memory the
    // host really provided.
    char reserved[45];
};
#if defined(_WIN32)
#pragma pack(pop)
#endif

// Selectors.
enum {
    // The one selector whose parameter block is an AboutRecord; all the others pass a
    // FilterRecord.
    filterSelectorAbout = 0,
    // Asks for the settings and may be skipped when a filter is repeated with the last ones, so
    // the later phases can't depend on state that is set up only here.
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    // Repeated as long as the plug-in leaves a non-empty rectangle in the record.
    filterSelectorContinue = 4,
    // Follows a successful start even when the user cancels in between, which makes it the place
    // to release what start acquired.
    filterSelectorFinish = 5
};

// Image modes.
enum {
    // The numbers are the host's and don't encode the sample depth: RGB is 3 with 8 bits per
    // channel, 11 with 16 (48 / 3) and 16 with 32 (96 / 3). Look the depth up by mode instead of
    // comparing ranges.
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeHSLColor = 5,
    plugInModeHSBColor = 6,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
    plugInModeLab48 = 12,
    plugInModeCMYK64 = 13,
    plugInModeDeepMultichannel = 14,
    plugInModeDuotone16 = 15,
    plugInModeRGB96 = 16,
    plugInModeGray32 = 17
};

// Result codes.
const OSErr noErr = 0;
const OSErr paramErr = -50;
const OSErr memFullErr = -108;
const OSErr nilHandleErr = -109;
const OSErr userCanceledErr = -128;
const OSErr errMissingParameter = -1715;
const OSErr filterBadParameters = -30100;
const OSErr filterBadMode = -30101;
const OSErr errPlugInHostInsufficient = -30900;

// Play and record options of PIDescriptorParameters.
enum { plugInDialogDontDisplay = 0, plugInDialogDisplay = 1, plugInDialogSilent = 2 };
enum { plugInDialogOptional = 0, plugInDialogRequired = 1, plugInDialogNone = 2 };

enum { kSimplePSMask = 0, kBlackMatPSMask = 1, kGrayMatPSMask = 2, kWhiteMatPSMask = 3, kInvertPSMask = 4 };

// All negative, which keeps them apart from the fill values 0 to 255 that the padding members also
// accept.
enum { plugInWantsEdgeReplication = -1, plugInDoesNotWantPadding = -2, plugInWantsErrorOnBoundsException = -3 };

enum {
    // The counts equal the number of callback pointers declared in the matching structures: 8, 18
    // and 16. Change a structure and its count together, or a check against the host's count no
    // longer covers the last pointers.
    kCurrentHandleProcsVersion = 1,
    kCurrentHandleProcsCount = 8,
    kCurrentDescriptorParametersVersion = 0,
    kCurrentReadDescriptorProcsVersion = 0,
    kCurrentReadDescriptorProcsCount = 18,
    kCurrentWriteDescriptorProcsVersion = 0,
    kCurrentWriteDescriptorProcsCount = 16
};

// The first character lands in the top byte, so this is 0x6C6F6E67. On little-endian Windows the
// bytes in memory are reversed, so compare such codes as integers, not as text.
#define typeInteger PI_FOURCC('l', 'o', 'n', 'g')
#define typeFloat PI_FOURCC('d', 'o', 'u', 'b')
#define kPhotoshopSignature PI_FOURCC('8', 'B', 'I', 'M')

// Entry point of a filter module.
typedef void(PI_CDECL* PluginEntryProc)(int16 selector, void* paramBlock, intptr_t* data, int16* result);

#if defined(_WIN64)
#include "HostApiLayout64.h"
#elif defined(_WIN32)
#include "HostApiLayout.h"
#endif
