// The parameter dialog's preview without any window system: its buffers, the whole-image
// request, the viewport and panning arithmetic, the composition of the 8-bit display buffer
// and mask, and the pixel map that hands that buffer to the host's displayPixels.
//
// Notation: W and H are the preview's size in pixels (previewRect's width and height), n is
// the zoom step `zoom`, planes is the record's colour planes, channels is planes + 1 when
// hasTransparency is 1, else planes. Image coordinates have (0, 0) at the image's top-left.
//
// Calling order while the dialog runs: previewRect set, allocatePreviewBuffers, loadWholeImage,
// then composePreview (render true after every parameter or zoom change and when a drag ends,
// render false at every drag step, after panPreview), fillPreviewPixelMap when painting, and
// freePreviewBuffers when the dialog has ended, whatever its outcome.
#pragma once

#include "state/Globals.h"

// Upper bound of the zoom step for a W x H preview: n x W and n x H stay within 32767.
// At least 1; a preview with no size has the bound 32767.
int16 maxZoomStep(int16 width, int16 height);
// True when `zoom` can still grow by one without passing maxZoomStep of previewRect.
bool canZoomOut(const FilterGlobals* globals);
// The "+" button: zoom - 1. False (and zoom at least 1, otherwise unchanged) at step 1.
bool zoomPreviewIn(FilterGlobals* globals);
// The "-" button: zoom + 1. False and nothing changed at maxZoomStep.
bool zoomPreviewOut(FilterGlobals* globals);
// The zoom label: the integer part of 100 x (1.0 / zoom) followed by "%" ("100%", "33%",
// "0%" from step 101 on), NUL-terminated; at most capacity - 1 characters. Zoom below 1 counts
// as 1. Returns the length written.
int formatZoomLabel(int16 zoom, char* text, int capacity);

// Bytes per preview pixel: planes + 1 with a transparency plane behind the colour planes, else planes.
int previewChannels(const FilterGlobals* globals);

// Allocates (C runtime heap, uncleared) each of previewImage ((planes + 1) x W x H bytes),
// previewMask (W x H) and, only when hasTransparency is 1, transparency (imageSize.h x imageSize.v)
// that is still null; a buffer that exists is left alone. A buffer that can't be had stays null
// and the result cell becomes memFullErr; there is then no preview. A preview of no size
// allocates nothing.
void allocatePreviewBuffers(FilterGlobals* globals);
// Frees each buffer that exists and sets all three to null; forgets the loaded image.
void freePreviewBuffers(FilterGlobals* globals);
// The preview control has a new size (the dialog moved to a screen of another DPI): previewRect
// becomes `rect`, previewImage and previewMask are made anew for it, and zoom is kept within
// maxZoomStep of the new size. The loaded image, the transparency copy and the centre stay.
// False when the buffers can't be had (they are then null, the result memFullErr, and there is
// no preview).
bool resizePreview(FilterGlobals* globals, Rect rect);

// Requests the whole image, all colour planes in and out, the mask too, at full rate with
// padding 255; centres the preview on the filter rectangle and sets zoom to 1. With
// hasTransparency 1 it first fetches the colour planes plus the transparency plane behind them
// (planes raised by one for that request only) and keeps an 8-bit copy of the transparency.
// The request stays in the record for the filtering run after the dialog.
// Gives the code it stores in the result cell: the first advanceState failure (the colour
// request is then not made), else memFullErr when a preview buffer is missing, else noErr.
// Without a successful load composePreview fills nothing and fillPreviewPixelMap gives false.
// While the plug-in uses the host's 32-bit coordinates the request is for the whole document
// when it fits in 16 bits and in the memory budget (the host's maxSpace at prepare, else 1 GiB), else for the largest
// part around the filter rectangle's centre that does; the arithmetic below then takes that part
// for the image (panning stops at its edges), and renders with the pattern anchored at the
// document's corner all the same.
int16 loadWholeImage(FilterGlobals* globals);

// The image rectangle the preview shows: H x n rows and W x n columns around previewCenter,
// pushed back inside the image at its edges; along an axis on which the image is shorter
// than that span, the span is centred on the image (top or left 0 or negative).
Rect previewViewport(const FilterGlobals* globals);
// Moves previewCenter for a mouse movement of dx, dy preview pixels: the image follows the
// mouse (n x dx image columns), the centre is kept at least half a span from either edge, and
// along an axis on which the image is shorter than the span the centre is the image's middle.
void panPreview(FilterGlobals* globals, int dx, int dy);
// The overlap of two rectangles, each normalised first (reversed corners swapped). An axis
// without overlap gives 0, 0 on that axis only.
Rect intersectRects(Rect a, Rect b);

// With render true, first renders region = previewViewport intersected with the filter
// rectangle through renderRegion, with the parameter block's x and y raised by region.left and
// region.top for that render and put back afterwards (the preview's pattern is anchored at the
// image's corner; a cancelled render leaves userCanceledErr and outData as it was). Then fills
// previewImage and previewMask: every n-th image pixel from max(viewport top/left, 0), an image
// shorter than the viewport centred with a black band of mask 0 around it; colour bytes from
// outData (render true) or inData (render false), blended with inData by the selection mask
// when the host has one; mask byte m, or 1 without a selection; with transparency a last byte
// from the transparency copy. Does nothing without the buffers or a loaded image.
void composePreview(FilterGlobals* globals, bool render);

// Fills a version-1 pixel map of previewImage for displayPixels (bounds 0, 0, H, W; Gray16
// as GrayScale, RGB48 as RGBColor; rowBytes channels x W, colBytes channels, planeBytes 1)
// and `mask`, which the map's `masks` points to when one applies: previewMask for a floating
// selection, else the last byte of every pixel for a layer with transparency
// (inLayerPlanes and inTransparencyMask non-zero). False when there is no preview to draw;
// the map is then cleared.
bool fillPreviewPixelMap(const FilterGlobals* globals, PSPixelMap* map, PSPixelMask* mask);
