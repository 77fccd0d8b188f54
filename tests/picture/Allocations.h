#pragma once
// Counts the allocations made through operator new on the calling thread while one of these lives.
// The picture tests replace the global operator new for this.

#include <cstddef>

namespace mirl::test {

class CountAllocations {
  public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    std::size_t count() const { return count_; }

  private:
    std::size_t count_ = 0;
    std::size_t* outer_;
};

}  // namespace mirl::test
