// TComponent: the owner's list of components and their deletion with the owner.
#include "vclcomponent.h"

#include <algorithm>

TComponent::TComponent(TComponent* newowner) {
  Clean();
  if (newowner) newowner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Each owned component removes itself from the list while it is deleted, so the last one
  // is taken until none is left.
  while (!components.empty()) delete components.back();
  if (owner) owner->RemoveComponent(this);
  Clean();
}

TComponent* TComponent::GetComponent(int index) const {
  if (index < 0 || index >= GetComponentCount()) return nullptr;
  return components[static_cast<size_t>(index)];
}

void TComponent::Clean() {
  owner = nullptr;
  components.clear();
}

void TComponent::InsertComponent(TComponent* component) {
  components.push_back(component);
  component->owner = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components.begin(), components.end(), component);
  if (it != components.end()) components.erase(it);
  component->owner = nullptr;
}
