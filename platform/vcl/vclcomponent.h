// TObject and TComponent: the roots of the controls, with ownership of components by their owner.
#pragma once

#include <vector>

#include "vcltypes.h"

/// The root of every class-library object.
class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

/// A component has an owner, which deletes it when the owner itself is deleted. A component
/// deleted earlier leaves its owner's list by itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* GetOwner() const { return owner; }
  int GetComponentCount() const { return static_cast<int>(components.size()); }
  /// The owned component at an index from 0, or null outside the range.
  TComponent* GetComponent(int index) const;

 private:
  void Clean();
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  TComponent* owner;
  std::vector<TComponent*> components;
};
