// The drawing layer of a worksheet: OfficeArt records spread over MSODRAWING
// records (0x00EC), each followed by the OBJ, TXO, CONTINUE and chart records
// of its shape, and the optional MSODRAWINGSELECTION (0x00ED).
//
// The MSODRAWING records together carry one run of OfficeArt records (the
// drawing container's length spans all of them). The drawing parses that run
// as one record tree, bounded by each container's length, and remembers for
// each MSODRAWING record (a block) the record whose header it begins with;
// writing serialises the tree and cuts it again at those records, so a
// drawing read from a file is written back record for record and a shape
// added to it lies inside the lengths of the containers that hold it.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xls/biff_stream.h"
#include "xls/officeart/obj_records.h"
#include "xls/officeart/officeart_shapes.h"

namespace celvo {

// One MSODRAWING record and the records that followed it.
struct DrawingBlock {
    DrawingBlock() = default;
    DrawingBlock(const DrawingBlock& other);
    DrawingBlock& operator=(const DrawingBlock& other);
    DrawingBlock(DrawingBlock&&) noexcept = default;
    DrawingBlock& operator=(DrawingBlock&&) noexcept = default;

    std::vector<std::unique_ptr<ObjBase>> objects;
    // MSODRAWING, or CONTINUE for drawing data that some writers carry on
    // in a CONTINUE record after the objects of the previous block.
    std::uint16_t recordId = 0x00EC;
    // Lengths of the MSODRAWING record and its CONTINUE records as read.
    std::vector<std::size_t> pieces;
    // Where the record stood in the workbook stream when read.
    std::size_t at = 0;
};

// A shape (or another part) of a sheet's drawing that did not read and was
// dropped with the objects that hang on it: the stream offset of the
// MSODRAWING record in which it begins, and why it did not read.
struct DroppedShape {
    std::size_t at = 0;
    std::string why;
};

// The group (patriarch) shape of a new drawing.
std::unique_ptr<OfficeArtSpContainer> makeGroupShape(std::uint32_t shapeId);

class MsoDrawing {
public:
    static constexpr std::uint16_t kId = 0x00EC;
    static constexpr std::uint16_t kSelectionId = 0x00ED;

    MsoDrawing() = default;

    // `rec` is the MSODRAWING record just met. Reads it and every drawing
    // record that follows (further MSODRAWING blocks, OBJ, TXO, CONTINUE,
    // charts, the selection); stops before the first other record.
    std::size_t read(RecordCursor& rec, BiffInput& in);
    // False while the records read so far claim more than they hold (a
    // drawing interrupted by other records goes on at the next read).
    bool complete() const noexcept { return pending_.empty(); }
    // Parses what an incomplete drawing holds; throws when it is malformed.
    // The sheet reader calls it at the end of its substream.
    void finishRead();
    // Passes over the records of a drawing's run from where the stream
    // stands, as read() would take them: MSODRAWING and its CONTINUE
    // records, OBJ, TXO, the selection and embedded chart substreams (each
    // up to the EOF that closes it); stops before the first other record.
    // The OBJ and TXO records that read are appended to `objects` when it
    // is given.
    static void passRun(BiffInput& in, std::vector<std::unique_ptr<ObjBase>>* objects = nullptr);
    // Nothing when the drawing is empty.
    std::size_t write(BiffOutput& out) const;

    bool empty() const noexcept { return empty_; }
    // The records of the drawing whose length did not match what they hold
    // (the drawing is read to what its records hold).
    const OfficeArtLengths& lengthsRead() const noexcept { return lengths_; }
    // The records of the drawing read for the fields they hold (cut short
    // of their fixed fields, or typed as what their place does not take),
    // which are written whole.
    const OfficeArtRepairs& repairsRead() const noexcept { return repairs_; }
    // The shapes of the drawing that did not read and were dropped, each
    // with the objects (OBJ, TXO, CONTINUE, chart) that hang on it: every
    // object that followed an MSODRAWING record ending inside it. The sheet
    // keeps the comments among those objects in boxes of their own.
    const std::vector<DroppedShape>& shapesDropped() const noexcept { return droppedShapes_; }
    std::vector<std::unique_ptr<ObjBase>>& objectsDropped() noexcept { return droppedObjects_.objects; }
    std::list<DrawingBlock>& blocks() noexcept { return blocks_; }
    const std::list<DrawingBlock>& blocks() const noexcept { return blocks_; }
    OfficeArtChildren& records() noexcept { return records_; }
    OfficeArtDgContainer* dgContainer() const { return records_.find<OfficeArtDgContainer>(); }

    // The shapes directly inside the top group (the patriarch first);
    // nested groups are passed over.
    std::vector<OfficeArtSpContainer*> shapes() const;
    std::vector<OfficeArtSpContainer*> pictures() const;
    // Largest OBJ id of the drawing (0 when none).
    std::uint16_t maxObjectId() const;

    OfficeArtFDGSL selection;
    bool selectionMissing = true;

    // ---- edits by the engine
    // Makes an empty drawing a new one: the drawing container with its FDG
    // (drawing id `drawingId`, 1-4095) and the group with the patriarch
    // shape (shape id drawingId x 1024). Throws when the drawing is not empty.
    void start(unsigned drawingId);
    // The drawing id of the FDG; 0 when there is none.
    unsigned drawingId() const;
    // Every shape id of the drawing, in file order.
    std::vector<std::uint32_t> shapeIds() const;
    // Appends a shape to the top group as a new MSODRAWING block followed
    // by `objects` (its OBJ record). `textObjects` (a TXO) follow a further
    // block that begins at the shape's client text box. The containers'
    // lengths span the new shape when written; the FDG counts it.
    OfficeArtSpContainer& appendShape(std::unique_ptr<OfficeArtSpContainer> shape,
                                      std::vector<std::unique_ptr<ObjBase>> objects,
                                      std::vector<std::unique_ptr<ObjBase>> textObjects = {});
    // Removes the comment whose OBJ has this id: its shape, OBJ and TXO.
    // False (and nothing changed) when the drawing does not hold it in the
    // layout comments have.
    bool removeComment(std::uint16_t objectId);
    // The objects of every block, in order.
    std::vector<const ObjBase*> objects() const;
    // Each shape of the drawing, wherever it stands (groups' shapes and
    // members too), in file order, with the objects bound to it: those of
    // the MSODRAWING records whose bytes end among the shape's own records
    // (its OBJ after its client data, the TXO after its text box, the chart
    // after its OBJ).
    std::vector<std::pair<OfficeArtSpContainer*, std::vector<const ObjBase*>>> shapesWithObjects() const;
    // The text of the comment whose OBJ (object type 25) has this id: the
    // object right after that OBJ, when it is a TXO; null otherwise.
    const TextObject* commentText(std::uint16_t objectId) const;
    // Sets the FDG's shape count and last shape id from the shapes held.
    void updateCounts();
    // Exchanges the shapes, objects and records with those of another
    // drawing, needing no memory; the selection stays. An edit that must
    // change nothing when it fails works on a copy and takes it so.
    void swapShapes(MsoDrawing& other) noexcept;
    // Gives the drawing other ids (a copied sheet's drawing): the FDG's
    // drawing id, and every shape id and OBJ id through the maps, wherever
    // the drawing names them (shapes, selection, solver rules, objects).
    void renumber(unsigned drawingId, const std::function<std::uint32_t(std::uint32_t)>& shapeId,
                  const std::function<std::uint16_t(std::uint16_t)>& objectId);

private:
    // Gives each block the position of the record that begins it, in file
    // order; blocks whose record is gone are dropped.
    void renumberBlocks();
    std::list<DrawingBlock> blocks_;
    void parse(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts);

    OfficeArtChildren records_;
    // Bytes and block starts of an incomplete drawing, parsed once complete.
    std::vector<std::uint8_t> pending_;
    std::vector<std::size_t> pendingStarts_;
    std::vector<std::uint8_t> trailing_;
    std::vector<std::size_t> selectionPieces_;
    OfficeArtLengths lengths_;
    OfficeArtRepairs repairs_;
    std::vector<DroppedShape> droppedShapes_;
    // The objects of the shapes dropped, in file order.
    DrawingBlock droppedObjects_;
    bool empty_ = true;
};

}  // namespace celvo
