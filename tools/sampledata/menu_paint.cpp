/*
 * Paints the pieces of the sample menus on canvases and adds the finished images and maps to a
 * SampleGame. A page starts as menuPage's canvas and takes its plain faces through paintFace;
 * addBackground comes last, since it encodes the pixels as they are at that call. Lit faces never
 * touch the page: addRollover stores each as an image of its own.
 */
#include "menu_paint.h"

#include <utility>

#include "menu_font.h"
#include "menu_layout.h"
#include "sample_game.h"

namespace tvx::sampledata {

Canvas buttonFace(int w, int h, const std::string& label, bool lit, std::uint8_t alpha, int labelTop,
                  int labelHeight) {
    // The given alpha reaches only the lit fill; the lit border keeps 255, so it stays opaque
    // around a translucent face.
    Canvas face(w, h, lit ? Rgba{80, 110, 235, alpha} : Rgba{30, 30, 70});
    face.strokeRect(0, 0, w, h, 3, lit ? Rgba{kPaleGold.r, kPaleGold.g, kPaleGold.b, 255} : kGold);
    // With h 60 and labelTop 20, the label is centred in the 40 rows from 20 to 59.
    paintTextCentred(face, 0, labelTop, w, h - labelTop, label,
                     {labelHeight, lit ? Rgba{255, 255, 200} : Rgba{235, 235, 235}, {16, 16, 24}});
    return face;
}

Canvas popupPanel(int w, int h, const std::string& title, const std::string& line, bool withButtons) {
    Canvas c(w, h, {236, 226, 200});
    c.strokeRect(0, 0, w, h, 4, {90, 60, 30});
    paintTextCentred(c, 0, 8, w, 34, title, {30, {60, 30, 10}, {236, 226, 200}});
    if (!withButtons) {
        paintTextCentred(c, 0, 60, w, 40, line, {24, {60, 60, 60}, {236, 226, 200}});
        return c;
    }
    for (const auto& [box, label] : {std::pair{kPopupYes, "YES"}, std::pair{kPopupNo, "NO"}}) {
        Canvas b(box.w, box.h, {40, 90, 40});
        b.strokeRect(0, 0, box.w, box.h, 2, {20, 40, 20});
        paintTextCentred(b, 0, 0, box.w, box.h, label, {26, {220, 220, 220}, {10, 30, 10}});
        // The box positions count from the panel's corner, not the page's.
        c.paste(b, box.x, box.y);
    }
    if (!line.empty()) paintTextCentred(c, 0, h - 40, w, 34, line, {22, {60, 60, 60}, {236, 226, 200}});
    return c;
}

Canvas menuPage(const std::string& title, Rgba top, Rgba bottom, int titleTop) {
    Canvas back(800, 600);
    verticalGradient(back, 0, 600, top, bottom);
    paintTextCentred(back, 0, titleTop, 800, 70, title, {52, {255, 210, 60}, {20, 10, 0}});
    return back;
}

Canvas stateFace(int w, int h, const std::string& label, Rgba colour, int labelHeight) {
    Canvas c(w, h, colour);
    c.strokeRect(0, 0, w, h, 3, kPaleGold);
    paintTextCentred(c, 0, 0, w, h, label, {labelHeight, {255, 255, 255}, {10, 10, 10}});
    return c;
}

// The cast makes the shifted value unsigned 32-bit: key 0x1E gives 0x1E0000.
HitBox hit(const Box& box, std::uint8_t key) { return {box, static_cast<std::uint32_t>(key) << 16}; }

void addMaps(SampleGame& game, const std::string& stem, const std::vector<Box>& refs,
             const std::vector<HitBox>& hits, const std::string& page) {
    game.add(Place::Archive, stem + "_ref.REF", page + " ref map",
             menuMapOf(refs, [](std::size_t i) { return static_cast<std::uint32_t>(i); }));
    std::vector<Box> boxes;
    for (const HitBox& h : hits) boxes.push_back(h.box);
    // The values are looked up by index, so boxes must keep the order and length of hits.
    game.add(Place::Archive, stem + "_hit.HIT", page + " hit map",
             menuMapOf(boxes, [&](std::size_t i) { return hits[i].value; }));
}

void paintFace(Canvas& back, const Box& b, const std::string& label, int labelHeight) {
    back.paste(buttonFace(b.w, b.h, label, false, 255, 0, labelHeight), b.x, b.y);
}

void addRollover(SampleGame& game, const std::string& path, const Box& b, const std::string& label,
                 const std::string& page, int labelHeight) {
    // Size, label position and label height must match paintFace, or the label would jump when the
    // lit face covers the plain one.
    game.add(Place::Archive, path, page + " rollover",
             encodeJpeg(buttonFace(b.w, b.h, label, true, 255, 0, labelHeight)));
}

void addBackground(SampleGame& game, const std::string& path, const Canvas& back, const std::string& page) {
    game.add(Place::Archive, path, page + " background", encodeJpeg(back), ZipMethod::Stored);
}

}  // namespace tvx::sampledata
