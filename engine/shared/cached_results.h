// Whether the results that a book's formulas carry from its file still hold.
// The module computes no formula: a formula cell of a book read from a file
// holds the result that the application which saved the file computed, and
// once a cell of the book changes (a value or formula written, cells
// cleared or moved, a sheet added, inserted or deleted) that result may be
// out of date. A save then writes the formulas so that applications compute
// them when they open the file (each engine says how), while the book itself
// still answers the cached results. A book made by the module holds no
// cached result from a file, and saves as it always did.
#pragma once

namespace celvo {

class CachedResults {
public:
    // The book was read from a file: its formulas' results are as saved.
    void read() noexcept { state_ = State::AsRead; }
    // A cell of the book changed. Called once an edit can no longer fail,
    // so that a failed call leaves the mark as it was.
    void cellsChanged() noexcept
    {
        if (state_ == State::AsRead) state_ = State::Stale;
    }
    // A cell of a book read from a file changed since it was read: its
    // saves ask applications to compute every formula. It stays so until
    // the next load, since each file saved from the book needs it.
    bool stale() const noexcept { return state_ == State::Stale; }

private:
    enum class State : unsigned char { Made, AsRead, Stale };
    State state_ = State::Made;
};

}  // namespace celvo
