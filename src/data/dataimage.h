// dataimage.h -- the game data image: opened at game start (the level-set file, else the
// fallback image read whole), read before it is mapped, mapped read-only for the run, and
// copied out of by the loader thread. Data-image addresses are byte offsets into it.
#pragma once

#include <cstdint>

// The image the cache reads from: a read-only view of the file, or the fallback copy.
extern const uint8_t* g_DataImageBase;
extern uint32_t g_DataImageSize;

// Read whole into memory when the level-set file cannot be opened.
inline constexpr const char* DATA_IMAGE_FALLBACK_PATH = "DATA\\CARTDATA.PRE";

// The box that shows a failure to open or map the image. The start-up shell hands down its own
// (titled "Error", owned by the launcher window); until then a box with no owner shows it. Null
// puts that one back.
using DataImageErrorBox = void (*)(const char* text);
void SetDataImageErrorBox(DataImageErrorBox show);

// Opens g_LevelSetPath for reading, else reads the fallback image whole into memory. 0, or -1
// when neither can be read (the caller shows "Unable to find CARTDATA data file!...").
int32_t OpenDataImage();
bool DataImageIsMemoryCopy();
// The file the image in use came from (as stored: the level-set path or the fallback image's),
// for messages about its bytes; "the data image" for one handed in as bytes.
const char* DataImageName();
uint64_t DataImageFileSize();
int64_t DataImageFileTime();            // modification time, seconds since 1970
// Copies length bytes at offset out of the opened image. 0, or -1 when the range leaves the
// image or the file cannot be read (the destination is then zero-filled).
int32_t ReadDataImage(void* destination, uint32_t offset, uint32_t length);
// Closes the file that OpenDataImage opened for reading (the memory copy stays).
void CloseOpenedDataImage();
// Makes the opened image the cache's image: maps g_LevelSetPath, or adopts the fallback copy,
// which then is the image (nothing is mapped). 0 or MapDataFile's code.
int32_t MapDataImage();

// Maps a whole file read-only as the data image. 0; -1 "Error opening data file: %s"; -2
// "Error mapping data file: %s" (also for an empty file or one reaching the derived keys);
// -3 "Error mapping data file view: %s". Each failure shows one error box.
int32_t MapDataFile(const char* path);
// Closes the data file; the view stays until the process ends. Returns 0.
int32_t CloseDataFile();
// Uses size bytes in memory as the data image (they must outlive its use). 0, or -2 when the
// size is 0 or reaches the derived keys.
int32_t AdoptDataImage(const uint8_t* buffer, uint32_t size);

// The cartridge transfer: copies length bytes from the image at source. 0, or -1 when the range
// leaves the image (the destination is then zero-filled).
int32_t DataCopy(int32_t ignored, uint32_t source, void* destination, uint32_t length);

// "Memory Allocation Failure" box with Retry and Cancel; true when Retry was pressed.
bool ShowSwapFileFull();
