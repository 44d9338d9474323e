/*
 * Gathers seed inputs in memory under the name of the fuzz target that takes them, then writes one
 * folder per target. Images, archives, discs, texts and messages are built first and the sample
 * game's own files are added last: a target takes no more seeds once it is full, so the built ones
 * keep their places. Nothing reaches the disk until the gathering is done, and the only failure
 * reported is one of writing.
 */
#include "fuzz_corpus.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "core/settings.h"
#include "image_writer.h"
#include "input/input_config.h"
#include "iso_writer.h"
#include "level_writer.h"
#include "levels.h"
#include "net/lobby_state.h"
#include "net/snapshot_codec.h"
#include "net/wire.h"

namespace tvx::sampledata {
namespace fs = std::filesystem;

namespace {

// Enough seeds of one kind for the fuzzer to start from; the rest of the
// sample's files of that kind are more of the same.
constexpr std::size_t kMaxSeedsPerTarget = 200;
// Larger files make slow seeds; the fuzzer grows inputs itself.
constexpr std::size_t kMaxSeedBytes = 256 * 1024;

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 may be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length test has to come first: with a shorter `text` the unsigned subtraction would wrap
    // round.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last part of a path with either separator.
std::string baseName(const std::string& path) {
    // Archive paths use backslashes and folder paths slashes, so both count:
    // "menu\main\main_ref.REF" gives "main_ref.REF". A path without either is returned whole.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

Bytes withPrefix(std::initializer_list<std::uint8_t> prefix, const Bytes& data) {
    Bytes out(prefix);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

ZipMember zipMember(std::string name, Bytes data, ZipMethod method) {
    ZipMember m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.method = method;
    return m;
}

IsoNode isoNode(std::string path, Bytes data) {
    IsoNode node;
    node.path = std::move(path);
    node.data = std::move(data);
    return node;
}

class Corpus {
public:
    // Seeds over 256 KiB, and those that come after a target's 200th, are dropped without a word;
    // callers need not check either limit.
    void add(const std::string& target, const std::string& name, Bytes data) {
        std::vector<Seed>& seeds = targets_[target];
        if (seeds.size() >= kMaxSeedsPerTarget || data.size() > kMaxSeedBytes) return;
        // The seed's position goes in front of its name, so one file added twice to a target gives
        // two files, such as "4-a.ini" and "5-a.ini". The number is read before push_back makes
        // the list longer.
        seeds.push_back({std::to_string(seeds.size()) + "-" + name, std::move(data)});
    }
    void addText(const std::string& target, const std::string& name, const std::string& text) {
        add(target, name, toBytes(text));
    }

    // Stops at the first file that cannot be written; those written before it stay on disk.
    bool write(const fs::path& folder, std::string& error) const {
        for (const auto& [target, seeds] : targets_) {
            for (const Seed& seed : seeds) {
                if (!writeFile(folder / target / seed.name, seed.data, error)) return false;
            }
        }
        return true;
    }

private:
    struct Seed {
        std::string name;
        Bytes data;
    };
    std::map<std::string, std::vector<Seed>> targets_;
};

// Each game file by what its name says it is.
void addGameFiles(Corpus& corpus, const SampleGame& game) {
    for (const GameFile& f : game.files) {
        // The lower-cased path is for the tests below; the seed keeps the file name's own case.
        const std::string path = lower(f.path), name = baseName(f.path);
        if (endsWith(path, ".tga")) {
            corpus.add("tga", name, f.data);
        } else if (endsWith(path, ".jpg")) {
            corpus.add("image", name, f.data);
        } else if (endsWith(path, ".ini")) {
            // One table gives two seeds that differ in the byte in front of it, which the target
            // takes along with the text.
            corpus.add("ini_table", name, withPrefix({0}, f.data));
            corpus.add("ini_table", name, withPrefix({3}, f.data));
        } else if (endsWith(path, ".qvt")) {
            corpus.add("qvt_file", name, f.data);
            corpus.add("qvt_scene", name, f.data);
        } else if (endsWith(path, ".lvl") || endsWith(path, ".pkg")) {
            // These go to the reader of .qvt files as well, so that it also starts from files of
            // other kinds.
            corpus.add("level", name, f.data);
            corpus.add("qvt_file", name, f.data);
        } else if (endsWith(path, ".hit") || endsWith(path, ".ref")) {
            corpus.add("menu_map", name, f.data);
        } else if (path.find("wineprefix/") != std::string::npos) {
            // The extension tests above come first, so a .tga or .ini under wineprefix/ is still
            // added; this line keeps out just the profile, settings and score files.
            continue;  // copies of the saves below
        } else if (baseName(path).rfind("playerprofile", 0) == 0) {
            // Matches on the start of the name, so whatever follows "playerprofile" is accepted.
            corpus.add("player_profile", name, f.data);
        } else if (baseName(path) == "profilemaster.cfg") {
            corpus.add("profile_master", name, f.data);
        } else if (baseName(path) == "settings.cfg") {
            corpus.add("settings_cfg", name, f.data);
        } else if (baseName(path) == "hiscores.cfg") {
            corpus.add("hiscores", name, f.data);
        }
    }
}

// Small archives of the sample's small members, stored and deflated.
void addArchives(Corpus& corpus, const SampleGame& game) {
    std::vector<ZipMember> members;
    for (const GameFile& f : game.files) {
        // At most eight members of up to 600 bytes each keep the archive small, whatever the size
        // of the game.
        if (f.place != Place::Archive || f.data.size() > 600 || members.size() >= 8) continue;
        // Chosen by position: members 0, 2, 4 and 6 are deflated, 1, 3, 5 and 7 stored, so two
        // members are enough to have both methods in one archive.
        members.push_back(zipMember(f.path, f.data, members.size() % 2 ? ZipMethod::Stored : ZipMethod::Deflate));
    }
    corpus.add("zip_archive", "members.qrx", writeZip(members));
    // Leaves the first member, a deflated one. Had nothing been collected, resize would add one
    // default member instead.
    members.resize(1);
    corpus.add("zip_archive", "one.qrx", writeZip(members));
    // An archive without members, for the case where there is a directory to read but nothing in
    // it.
    corpus.add("zip_archive", "empty.qrx", writeZip({}));
}

void addSurfacesAndClipTrees(Corpus& corpus) {
    corpus.add("compact_surface", "ground", groundSurface().bytes);
    corpus.add("compact_surface", "ramp", rampSurface().bytes);
    // A chain of four nodes: the first numbers, 0 to 3, match the four planes below, and the
    // second lead on to the next node until the last ends at -2.
    const Bytes nodes = qvt::clipNodeBytes({{0, 1, -3}, {1, 2, -3}, {2, 3, -3}, {3, -2, -3}});
    // Two pairs of opposed directions, along the first and the third axis; their order has to
    // match the plane numbers in the nodes.
    const Bytes planes =
        qvt::clipPlaneBytes({{0, 1, 0, 0, -60}, {0, -1, 0, 0, -60}, {0, 0, 0, 1, -70}, {0, 0, 0, -1, -610}});
    // The target's header: flags, the node array's size, the node and plane counts.
    const auto size = static_cast<std::uint8_t>(nodes.size());
    // Seven header bytes: the flags, then three 16-bit values with the low byte first, so that 4,
    // 0 means 4. The two seeds differ in their flags alone, 3 and 0.
    corpus.add("clip_bsp", "tree", concat({{3, size, 0, 4, 0, 4, 0}, nodes, planes}));
    corpus.add("clip_bsp", "counted", concat({{0, size, 0, 4, 0, 4, 0}, nodes, planes}));
}

void addImages(Corpus& corpus) {
    Canvas canvas(24, 16, {30, 60, 90, 255});
    canvas.fillRect(4, 4, 8, 6, {250, 200, 20, 128});
    corpus.add("image", "picture.png", encodePng(canvas));
    corpus.add("image", "rle.tga", encodeTga(canvas, {24, true, true}));
    // The same picture again for the target that reads nothing but TGA.
    corpus.add("tga", "rle.tga", encodeTga(canvas, {24, true, true}));
}

void addCd(Corpus& corpus, const SampleCd& cd) {
    const DiscFile* header = nullptr;
    for (const DiscFile& f : cd.disc) {
        // The case of the path does not matter, and the last match wins. The pointer refers into
        // `cd`, which outlives this call.
        if (lower(f.path) == "setup/data1.hdr") header = &f;
    }
    // A CD without this header still gives the disc and zip seeds below; they just lack the file.
    if (header) corpus.add("cabinet_header", "data1.hdr", header->data);
    // A small disc of the same layout: the header, a stand-in cabinet, a text.
    std::vector<IsoNode> nodes = {isoNode("README.TXT", toBytes("Torvex sample CD\r\n")),
                                  isoNode("SETUP/DATA1.CAB", Bytes(300, 0x5A)),
                                  isoNode("SETUP/DATA2.CAB", Bytes(40, 0xA5))};
    if (header) nodes.push_back(isoNode("SETUP/DATA1.HDR", header->data));
    const Bytes image = writeIso(nodes).bytes;
    corpus.add("iso9660", "disc.iso", image);
    IsoOptions small;
    // The same tree laid out in blocks of 512 bytes, so that a reader which takes the block size
    // for granted meets another one.
    small.blockSize = 512;
    corpus.add("iso9660", "blocks512.iso", writeIso(nodes, small).bytes);
    const Bytes text = toBytes("Read me first.\r\n");
    // The text comes before the image, so a reader has to look past the first member to find the
    // disc.
    corpus.add("zip_image", "deflated.zip",
               writeZip({zipMember("README.TXT", text, ZipMethod::Deflate),
                         zipMember("torvex-cd.iso", image, ZipMethod::Deflate)}));
    corpus.add("zip_image", "stored.zip", writeZip({zipMember("torvex-cd.iso", image, ZipMethod::Stored)}));
}

// The texts the game and its tools write or take.
void addTexts(Corpus& corpus) {
    core::Settings settings;
    corpus.addText("settings_json", "defaults.json", core::settingsToJson(settings));
    // The same object is changed in place: whatever is not set here keeps its default in the
    // second seed too.
    settings.renderer.backend = "vulkan";
    settings.display.mode = "borderless";
    settings.gameDir = "/home/player/Torvex";
    settings.modDirs = {"mods/HotRods", "mods/NightPack"};
    corpus.addText("settings_json", "changed.json", core::settingsToJson(settings));

    input::InputConfig bindings;
    corpus.addText("input_json", "defaults.json", input::inputConfigToJson(bindings));
    bindings.setController(3);
    bindings.bindPedals(true, "03000000de280000ff11000001000000", 1, 2);
    corpus.addText("input_json", "wheel.json", input::inputConfigToJson(bindings));

    // The steps come as an array here, once with the optional "frames" and once without.
    corpus.addText("scenario_json", "steps.json",
                   R"({"name": "menus", "renderer": "none", "requires_game": false,)"
                   R"( "steps": [{"op": "check"}, {"op": "check", "frames": 3}]})");
    corpus.addText("scenario_json", "both.json",
                   R"({"name": "both", "renderer": "both", "window": {"width": 640, "height": 480, "hidden": true},)"
                   R"( "compare_backends": {"max_rmse": 2.5, "min_psnr": 30}, "steps": [{"op": "check"}]})");
    // The steps as an object with named entries instead of an array, and without the "name" that
    // the two seeds above have.
    corpus.addText("scenario_json", "keyed.json", R"({"renderer": "opengl", "steps": {"a": {"op": "check"}}})");

    // Mixes what a line reader has to cope with: a comment, a \r\n among \n line ends, and a key
    // name with a space in it. The times rise from 0.5 to 3.
    corpus.addText("input_script", "walk.txt",
                   "# through the menus\n0.5 key Return tap\n1 mouse 400 300\r\n1.2 click\n"
                   "2 key Left Shift down\n2.5 key Left Shift up\n3 quit\n");
    // A well-formed line whose key name is made up, to lead into the handling of unknown keys.
    corpus.addText("input_script", "bad.txt", "0.1 key NoSuchKey down\n");
}

net::LobbyState sampleLobby() {
    net::LobbyState lobby;
    lobby.name = "Player";
    lobby.ready = true;
    lobby.location = 5;
    lobby.isHost = true;
    lobby.car.decal = "FLAMES_01";
    lobby.car.nitro = 2;
    lobby.respectLevel = 3;
    lobby.respect = 1200;
    return lobby;
}

// The values of one moment, `step` sixtieths of a second in. The distance grows by 0.5 a step,
// which is 30 a second and so agrees with rawSpeed.
net::CarSnapshot sampleSnapshot(int step) {
    net::CarSnapshot s;
    s.time = step / 60.0;
    s.distance = 0.5f * static_cast<float>(step);
    s.rawSpeed = 30.0f;
    s.rpmPercent = 75.0f;
    s.gearRpm = 0.6f;
    s.speedMph = 42.0f;
    s.gaugeSpeedMph = 41.0f;
    s.gear = 2;
    s.stateBits = race::kSnapLaunched | race::kSnapDriveForce;
    // Only step 2 carries an event, so a run of steps 0, 1 and 2 has snapshots both with and
    // without one.
    s.eventBits = step == 2 ? 0x10u : 0u;
    return s;
}

// A whole message as it stands in a stream. The wire_message seeds do without this framing and
// have just the type byte in front of the payload.
Bytes frame(net::MsgType type, const Bytes& payload) {
    Bytes out;
    net::appendFrame(out, static_cast<std::uint8_t>(type), payload);
    return out;
}

// The messages two copies of the game exchange, as the fuzz targets take them.
void addMessages(Corpus& corpus) {
    using net::MsgType;
    const auto typed = [](MsgType type, const Bytes& payload) { return withPrefix({static_cast<std::uint8_t>(type)}, payload); };
    const Bytes hello = net::encodeHello({net::kProtocolVersion, "Player"});
    const Bytes welcome = net::encodeWelcome({"Host", "Host's Game"});
    const Bytes chat = net::encodeChat({"Host", "see you at the strip"});
    const Bytes lobby = net::encodeLobbyState(sampleLobby());
    corpus.add("wire_message", "hello", typed(MsgType::Hello, hello));
    corpus.add("wire_message", "welcome", typed(MsgType::Welcome, welcome));
    corpus.add("wire_message", "chat", typed(MsgType::Chat, chat));
    corpus.add("wire_message", "finish", typed(MsgType::FinishTime, net::encodeFinishTime(11.25)));
    corpus.add("wire_message", "lobby", typed(MsgType::Lobby, lobby));

    corpus.add("discovery", "query", net::encodeDiscoveryQuery());
    corpus.add("discovery", "reply", net::encodeDiscoveryReply({net::kProtocolVersion, 47630, 1, 2, 5, "Host's Game"}));

    // Three encoded snapshots back to back with nothing between them; the event of step 2 comes in
    // the last.
    const Bytes snapshots = concat({net::encodeCarSnapshot(sampleSnapshot(0)), net::encodeCarSnapshot(sampleSnapshot(1)),
                                    net::encodeCarSnapshot(sampleSnapshot(2))});
    corpus.add("car_snapshot", "three", snapshots);

    // The session's streams: role, piece size, frames.
    const Bytes race = concat({frame(MsgType::Lobby, lobby), frame(MsgType::Chat, chat),
                               frame(MsgType::Snapshot, net::encodeCarSnapshot(sampleSnapshot(0))),
                               frame(MsgType::Ready, {}), frame(MsgType::FinishTime, net::encodeFinishTime(12.5))});
    // The braces make a Bytes of the two values 0 and 255, not 0 copies of 255; the same holds for
    // the other headers and for the {2} of the Reject frame.
    corpus.add("net_stream", "host", concat({{0, 255}, race, frame(MsgType::Close, {})}));
    // With pieces of 6 bytes a frame is cut across several of them, while the other two streams
    // use pieces of 255.
    corpus.add("net_stream", "hello", concat({{1, 6}, frame(MsgType::Hello, hello), race}));
    corpus.add("net_stream", "client",
               concat({{2, 255}, frame(MsgType::Welcome, welcome), frame(MsgType::RaceStart, {}), race,
                       frame(MsgType::Reject, {2})}));
}

}  // namespace

bool writeFuzzCorpus(const SampleGame& game, const SampleCd& cd, const fs::path& folder, std::string& error) {
    Corpus corpus;
    addImages(corpus);
    addArchives(corpus, game);
    addSurfacesAndClipTrees(corpus);
    addCd(corpus, cd);
    addTexts(corpus);
    addMessages(corpus);
    addGameFiles(corpus, game);
    return corpus.write(folder, error);
}

}  // namespace tvx::sampledata
