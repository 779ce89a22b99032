// XMAP: association held as two parallel XVECTORs of keys and elements; owns no object.
#pragma once

#include "xvector.h"

/// Pairs (key i, element i) held in two vectors of the same size. Keys refuse duplicates
/// unless SetAllowDuplicates(true); elements always accept them. Lookups are linear scans.
/// Like XVECTOR it owns no object and takes no lock.
template <class K, class E>
class XMAP {
 public:
  XMAP() { Clean(); }
  virtual ~XMAP() { Clean(); }

  XMAP(const XMAP&) = delete;
  XMAP& operator=(const XMAP&) = delete;

  /// Sets whether one key may appear in several pairs.
  void SetAllowDuplicates(bool allow) { keys.SetAllowDuplicates(allow); }

  XDWORD GetSize() const { return keys.GetSize(); }

  /// Appends a pair; false when the key is refused or either vector cannot grow.
  bool Add(K key, E element) {
    if (!keys.Add(key)) return false;
    if (!elements.Add(element)) {
      keys.DeleteIndex(keys.GetSize() - 1);
      return false;
    }
    return true;
  }

  /// Index of the last pair with `key`; -1 when none has it.
  int Find(K key) const { return keys.Find(key); }

  /// The element of the pair that Find names; 0 (null) when the key is absent.
  E Get(K key) const {
    if (!keys.GetSize()) return E();
    int index = keys.Find(key);
    if (index == -1) return E();
    return elements.Get(static_cast<XDWORD>(index));
  }

  K GetKey(XDWORD index) const { return keys.Get(index); }
  E GetElement(XDWORD index) const { return elements.Get(index); }

  /// Removes every pair equal to (key, element); false when none matched.
  bool Delete(K key, E element) {
    bool removed = false;
    XDWORD c = 0;
    while (c < keys.GetSize()) {
      if (keys.GetUnchecked(c) == key && elements.Get(c) == element) {
        keys.DeleteIndex(c);
        elements.DeleteIndex(c);
        removed = true;
        continue;  // the next pair has moved into slot c
      }
      c++;
    }
    return removed;
  }

  /// Frees both arrays; false when there is no key array.
  bool DeleteAll() {
    if (!keys.DeleteAll()) return false;
    elements.DeleteAll();
    return true;
  }

  // The Delete...Contents operations empty one vector only: the holder empties the map with
  // DeleteAll right after, as the pairs no longer line up until then.

  /// Deletes the objects the keys point to, for a holder that owns them.
  bool DeleteKeyContents()
    requires std::is_pointer_v<K>
  {
    return keys.DeleteContents();
  }

  /// Deletes the objects the elements point to, for a holder that owns them.
  bool DeleteElementContents()
    requires std::is_pointer_v<E>
  {
    return elements.DeleteContents();
  }

  /// Both at once, for a holder that owns keys and elements.
  bool DeleteContents()
    requires(std::is_pointer_v<K> && std::is_pointer_v<E>)
  {
    bool k = keys.DeleteContents();
    bool e = elements.DeleteContents();
    return k || e;
  }

 private:
  void Clean() {
    keys.SetAllowDuplicates(false);
    elements.SetAllowDuplicates(true);
  }

  XVECTOR<K> keys;
  XVECTOR<E> elements;
};
