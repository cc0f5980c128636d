// A fresh list built in order: its head cell stays protected while the list
// grows, and at the end carries the list it heads (nil when nothing came).
#pragma once

#include "core/storage.h"
#include "core/value.h"

namespace velk {

class ListBuilder {
public:
    ListBuilder() : head_(new_cell()), tail_(head_), keep_(head_) {}

    // Appends a fresh cell carrying v's car half; v stays alive meanwhile.
    void append(Cell* v) {
        Cell* link;
        {
            Protect keep(v);
            link = new_cell();
        }
        init_copy_car(link, v);
        link_cell(link);
    }
    // Appends a cell that is the builder's to keep (a fresh result cell).
    // The tail may be old: it was made before the allocations since.
    void link_cell(Cell* c) {
        set_cdr_cell(tail_, c);
        tail_ = c;
    }
    // The last cell, whose cdr half ends the list.
    Cell* tail() const { return tail_; }

    Cell* finish() {
        set_car(head_, head_->cdr_tag, head_->cdr);
        return head_;
    }

private:
    Cell* head_;
    Cell* tail_;
    Protect keep_;
};

}  // namespace velk
