// The shared cache of decoded sounds over the virtual file system.

#include <gtest/gtest.h>

#include <thread>

#include "audio/sample_cache.h"
#include "audio_fixtures.h"

namespace tvx::audio {
namespace {

// The cache key ignores case, slash direction, doubled slashes and dot segments. The archive's
// read counter staying at 1 shows that the other spellings were served from the cache, not decoded
// again into an equal sample.
TEST(SampleCache, SpellingsOfOnePathShareOneDecodedSample) {
    test::MemoryGame game;
    game.archive->add("sounds/Click.wav", test::flatWav(100));
    SampleCache cache(game.vfs);
    std::string error;
    const SamplePtr first = cache.get("sounds\\Click.wav", &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->frameCount(), 100u);
    EXPECT_EQ(game.archive->reads, 1);
    for (const char* path : {"SOUNDS/click.WAV", "./sounds//./Click.wav", "music/../sounds/click.wav"}) {
        EXPECT_EQ(cache.get(path, &error), first) << path;
    }
    EXPECT_EQ(game.archive->reads, 1);
}

// Messages quote the caller's spelling rather than the normalised key, so an empty path leaves
// nothing before the colon. A failure leaves no entry behind, which means each retry searches the
// archive again. The error pointer is optional.
TEST(SampleCache, FailuresNameThePathAsGivenAndAreNotRemembered) {
    test::MemoryGame game;
    game.archive->add("sounds/noise.wav", {'N', 'O', 'P', 'E', 0, 0});
    SampleCache cache(game.vfs);
    std::string error;
    EXPECT_FALSE(cache.get("Sounds\\Missing.WAV", &error));
    EXPECT_EQ(error, "Sounds\\Missing.WAV: not found");
    EXPECT_FALSE(cache.get("", &error));
    EXPECT_EQ(error, ": not found");
    EXPECT_FALSE(cache.get("sounds/noise.wav", &error));
    EXPECT_EQ(error, "sounds/noise.wav: unknown sound format");
    const int lookups = game.archive->lookups;
    error = "untouched";
    EXPECT_FALSE(cache.get("Sounds\\Missing.WAV"));
    EXPECT_GT(game.archive->lookups, lookups) << "looked up again";
    EXPECT_EQ(error, "untouched");
}

// Clearing drops only the cache's own reference. Holding the old sample also keeps its address
// occupied, so the pointer comparison can't be fooled by the new sample reusing that memory.
TEST(SampleCache, ClearKeepsSamplesInUseAliveAndDecodesAgain) {
    test::MemoryGame game;
    game.archive->add("a.wav", test::flatWav(10));
    SampleCache cache(game.vfs);
    const SamplePtr held = cache.get("a.wav");
    ASSERT_TRUE(held);
    cache.clear();
    EXPECT_EQ(held->frameCount(), 10u);
    const SamplePtr again = cache.get("a.wav");
    ASSERT_TRUE(again);
    EXPECT_NE(again, held);
    EXPECT_EQ(game.archive->reads, 2);
}

// Each thread writes its own slot, and joining comes before any slot is read, so the test itself
// has no data race. One read in total means that requests arriving during the decode must wait for
// its result.
TEST(SampleCache, ConcurrentRequestsDecodeOnce) {
    test::MemoryGame game;
    game.archive->add("a.wav", test::flatWav(20000));
    SampleCache cache(game.vfs);
    SamplePtr results[4];
    std::vector<std::thread> threads;
    for (SamplePtr& result : results) threads.emplace_back([&] { result = cache.get("A.WAV"); });
    for (std::thread& t : threads) t.join();
    for (const SamplePtr& result : results) EXPECT_EQ(result, results[0]);
    EXPECT_EQ(game.archive->reads, 1);
}

}  // namespace
}  // namespace tvx::audio
