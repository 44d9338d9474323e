#include "ui_fixtures.h"

#include "sample_game.h"

namespace tvx::ui::test {

MenuArt::MenuArt() {
    sampledata::SampleGame game;
    sampledata::addGameFolder(game);
    sampledata::addMenuMaps(game);
    sampledata::addMenuArt(game);
    sampledata::addMenuPages(game);
    sampledata::addMultiplayerPages(game);
    for (const sampledata::GameFile& file : game.files) {
        if (file.place == sampledata::Place::Archive && file.path.starts_with("menu"))
            archive->add(file.path, file.data);
    }
}

std::string textureName(const tvx::test::RecordingRenderer& renderer, const render::Sprite& sprite) {
    const auto* texture = renderer.texture(sprite.texture);
    return texture ? texture->desc.name : std::string();
}

std::vector<render::Sprite> spritesOf(const tvx::test::RecordingRenderer& renderer, const std::string& name) {
    std::vector<render::Sprite> out;
    if (renderer.frames().empty()) return out;
    for (const render::Sprite& s : renderer.frames().back().sprites) {
        if (textureName(renderer, s) == name) out.push_back(s);
    }
    return out;
}

}  // namespace tvx::ui::test
