// Intrusive rings: objects that know their neighbours in a ring, and a head
// that stands for the ring. An object leaves its ring by itself when it
// goes, without a walk and without memory, so that a ring holds only living
// objects whatever removes them; joining and leaving need no memory either,
// so that an edit may do both after the step that may fail.
#pragma once

namespace celvo {

class RingLink {
public:
    RingLink() noexcept : prev_(this), next_(this) {}
    // A copy stands alone: a ring tells where an object stands, which is no
    // part of its value.
    RingLink(const RingLink&) noexcept : RingLink() {}
    RingLink& operator=(const RingLink&) noexcept { return *this; }
    // A link moved from takes the place of the one it was moved from, which
    // is left alone: a head moved stands for the same ring.
    RingLink(RingLink&& other) noexcept : RingLink() { other.handTo(*this); }
    RingLink& operator=(RingLink&& other) noexcept
    {
        if (this != &other) {
            leave();
            other.handTo(*this);
        }
        return *this;
    }
    ~RingLink() { leave(); }

    // Whether the link is in no ring but its own: for a head, an empty ring.
    bool alone() const noexcept { return next_ == this; }
    // The next link of the ring (the link itself when alone).
    RingLink* next() const noexcept { return next_; }

    // Takes the link out of its ring; a link alone stays so.
    void leave() noexcept
    {
        prev_->next_ = next_;
        next_->prev_ = prev_;
        prev_ = next_ = this;
    }
    // Puts a link into this ring, after this one; it leaves the ring it was
    // in first.
    void join(RingLink& link) noexcept
    {
        if (&link == this) return;
        link.leave();
        link.prev_ = this;
        link.next_ = next_;
        next_->prev_ = &link;
        next_ = &link;
    }
    // Two heads exchange their rings.
    void swapRings(RingLink& other) noexcept
    {
        if (&other == this) return;
        RingLink held;
        handTo(held);
        other.handTo(*this);
        held.handTo(other);
    }

private:
    // `to`, which must be alone, takes this link's place in its ring; this
    // one is then alone.
    void handTo(RingLink& to) noexcept
    {
        if (alone()) return;
        to.prev_ = prev_;
        to.next_ = next_;
        prev_->next_ = &to;
        next_->prev_ = &to;
        prev_ = next_ = this;
    }

    RingLink* prev_;
    RingLink* next_;
};

}  // namespace celvo
