// XVECTOR: growable array of 32-bit integers or pointers, kept in the order added; owns no object.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "xbase.h"

/// A growable array of integers or pointers. When it is full it grows by its growth step, or by
/// half its count once that is larger, keeps the order of the elements and closes the gap on removal. Pointers are compared
/// by identity. The vector never deletes what its pointers lead to, except in DeleteContents,
/// which the holder calls when it owns the objects. It takes no lock: a holder that shares it
/// between threads guards it with its own mutex.
template <class T>
class XVECTOR {
  static_assert(std::is_trivially_copyable_v<T>, "XVECTOR holds integers or pointers only");

 public:
  XVECTOR() { Clean(); }
  virtual ~XVECTOR() {
    delete[] array;
    Clean();
  }

  // The vector owns its array: a copy would free it twice.
  XVECTOR(const XVECTOR&) = delete;
  XVECTOR& operator=(const XVECTOR&) = delete;

  void SetAllowDuplicates(bool allow) { isallowduplicates = allow; }
  bool GetAllowDuplicates() const { return isallowduplicates; }

  /// Least number of slots added when the array is full (half the count is added when that is
  /// more). A step below 1 grows by one slot.
  void SetGrowthStep(int step) { growthstep = step; }
  int GetGrowthStep() const { return growthstep; }

  XDWORD GetSize() const { return size; }
  XDWORD GetCapacity() const { return capacity; }
  bool IsEmpty() const { return size == 0; }

  /// The element at `index`; 0 (null) when the index is not below the size.
  T Get(XDWORD index) const {
    if (!array || index >= size) return T();
    return array[index];
  }

  /// The element at `index` without a check: the caller guarantees index < GetSize().
  T GetUnchecked(XDWORD index) const { return array[index]; }

  /// Index of the LAST element equal to `element`; -1 when none is.
  int Find(T element) const {
    if (!array) return -1;
    for (XDWORD c = size; c > 0; c--) {
      if (array[c - 1] == element) return static_cast<int>(c - 1);
    }
    return -1;
  }

  /// Appends `element`; false when it is refused as a duplicate or the array cannot grow.
  virtual bool Add(T element) {
    if (!isallowduplicates) {
      for (XDWORD c = 0; c < size; c++) {
        if (array[c] == element) return false;
      }
    }
    if (size >= capacity || !capacity) {
      // A step of 0 or less would not make room for the new element. A long vector grows by
      // half its count when that is more than the step, so that many Adds copy the elements
      // a bounded number of times instead of once per step.
      XDWORD step = growthstep > 0 ? static_cast<XDWORD>(growthstep) : 1;
      if (size / 2 > step) step = size / 2;
      XDWORD newcapacity = size + step;
      if (newcapacity <= size) newcapacity = size + 1;  // near the top of the count's range
      if (newcapacity <= size) return false;            // the count would wrap
      T* newarray = new (std::nothrow) T[newcapacity];
      if (!newarray) return false;
      if (size) std::memcpy(newarray, array, size * sizeof(T));
      delete[] array;
      array = newarray;
      capacity = newcapacity;
    }
    array[size] = element;
    size++;
    return true;
  }

  /// Removes the FIRST element equal to `element`; false when none is.
  virtual bool Delete(T element) {
    if (!array) return false;
    for (XDWORD c = 0; c < size; c++) {
      if (array[c] == element) {
        RemoveAt(c);
        return true;
      }
    }
    return false;
  }

  /// Removes the element at `index`; false when the index is not below the size.
  virtual bool DeleteIndex(XDWORD index) {
    if (!array || index >= size) return false;
    RemoveAt(index);
    return true;
  }

  /// Frees the array; false when there is none. The flag and the step stay.
  bool DeleteAll() {
    if (!array) return false;
    delete[] array;
    array = nullptr;
    capacity = 0;
    size = 0;
    return true;
  }

  /// Deletes every object the elements point to and empties the vector, keeping the array.
  /// Only for a holder that owns the objects; false when the vector is empty.
  bool DeleteContents()
    requires std::is_pointer_v<T>
  {
    if (!size) return false;
    for (XDWORD c = 0; c < size; c++) {
      T element = array[c];
      if (!element) continue;
      array[c] = nullptr;
      delete element;
    }
    size = 0;
    return true;
  }

 private:
  void RemoveAt(XDWORD index) {
    if (index + 1 < size) std::memmove(&array[index], &array[index + 1], (size - index - 1) * sizeof(T));
    size--;
  }

  void Clean() {
    isallowduplicates = true;
    growthstep = 10;
    size = 0;
    capacity = 0;
    array = nullptr;
  }

  bool isallowduplicates;
  int growthstep;
  XDWORD size;
  XDWORD capacity;
  T* array;
};
