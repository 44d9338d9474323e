#pragma once
// The sample game's sounds and title video, also for tests that want them on
// their own.

#include <string>
#include <vector>

#include "ffmpeg_encoder.h"
#include "sample_game.h"
#include "sound_writer.h"

namespace tvx::sampledata {

struct SoundFile {
    std::string name;  // retail name and letter case, as the sound bank asks for it
    std::string path;  // where the sample game keeps it (archive member or folder file)
    Place place = Place::Archive;
    Bytes data;
};

// The 30 files of the menu sound bank and the menu ambience: WAV files in the
// archive's "sounds" folder, Ogg Vorbis files in the game folder's "ogg"
// folder. Encoded once per process. False with the reason when ffmpeg fails.
bool menuSoundFiles(std::vector<SoundFile>& files, std::string& error);

// The title video's pictures: a night drag strip with start lights, two cars
// racing across and the game's title, `seconds` long.
RgbaVideo titleVideoPictures(int width, int height, int framesPerSecond, double seconds);

// "videos\title.avi" of the sample game: msmpeg4v2 at 320x240, 15 pictures a
// second, 4 seconds. The H.263 variant is 128x96 and 3 seconds. Encoded once
// per process.
bool titleVideoAvi(VideoCodec codec, Bytes& out, std::string& error);

}  // namespace tvx::sampledata
