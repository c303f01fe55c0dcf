#pragma once

// Memory that the program has freed but the allocator still holds: after a large piece of work
// whose many short-lived pieces (the documents of a long listing's slices) lie between what is
// kept, little of it goes back to the system by itself. What differs by system stays in here.
namespace FreedMemory {

// Hands what the allocator holds free back to the system, where it can be asked to; else
// nothing.
void giveBack();

} // namespace FreedMemory
