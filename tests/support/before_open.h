#pragma once
// A step run inside openat, just before a file of a given name is opened: the way a test swaps
// what is at a path between a writer's or reader's look and its open. The test links this file's
// source and wraps openat: tessa_wrap_at_link(TARGET openat).
#include <functional>
#include <string>

namespace tessa::test {

// Once, before the next open (not a create) of an entry called name.
void before_next_open(std::string name, std::function<void()> action);
// Drops a step that never ran.
void forget_before_open();

}  // namespace tessa::test
