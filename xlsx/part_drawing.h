// The drawing part of a worksheet ("/xl/drawings/drawing1.xml"): its anchors
// of pictures, shapes, charts and groups. A drawing read from a package is
// kept as it was stored there (packed), and written back unchanged, until a
// picture operation needs its document; a drawing that cannot be inflated or
// read then fails that operation, not the load of the book.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "drawing_anchors.h"
#include "xlsx/part.h"

namespace celvo {

class Drawing final : public XmlFile<drawing::c_wsDr> {
public:
    // A new drawing without anchors.
    Drawing();
    // A drawing read from the bytes of its part; "data is empty" for none.
    Drawing(const char* data, std::size_t size);
    // A drawing as it is stored in a package, inflated on first use.
    explicit Drawing(ZipPackedEntry packed);
    ~Drawing() override;

    // The document, read from the part's bytes on first use (a bad part
    // throws the reader's message each time it is asked for, and a drawing
    // kept as it was stored stays so). Objects whose id an object before
    // them has are given new ids as it is read.
    drawing::c_wsDr& document();

    // The pictures: the anchors of the drawing that hold a two-cell anchor
    // of a picture, in document order; other anchors are not counted.
    int pictureCount();
    // The picture anchor at a place of that list; "picture index is out of
    // range".
    const drawing::c_CT_TwoCellAnchor& pictureAt(int index);

    // Appends the anchor of a picture of the image related under `imageId`;
    // "picture anchor is outside the sheet" when the cells are not on it.
    void addPicture(const drawing::PictureCells& cells, const std::u16string& imageId);

    // Writes the part: its bytes while the document was never read;
    // otherwise the document, without the anchor items that hold nothing.
    void serialize(std::string& out) override;
    const ZipPackedEntry* packed() const noexcept override { return packed_.get(); }

private:
    // Until the document is read: the part as it was stored in its package,
    // or the bytes it was made of.
    std::unique_ptr<ZipPackedEntry> packed_;
    std::string bytes_;
    bool parsed_ = false;
};

}  // namespace celvo
