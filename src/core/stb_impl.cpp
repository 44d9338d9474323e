// The one translation unit that compiles the stb libraries' implementations.
// Every other user includes the headers alone (stb_vorbis.h with
// STB_VORBIS_HEADER_ONLY defined, since that header is the whole library).

// File names reach stb as UTF-8 (Windows: opened by their wide form).
#define STBI_WINDOWS_UTF8
#define STBIW_WINDOWS_UTF8
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <stb_vorbis.h>
