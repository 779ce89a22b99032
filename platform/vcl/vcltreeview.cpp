// TTreeView without a toolkit: selecting and deleting nodes, the change handler, sorting on text changes.
#include "vcltreeview.h"

// ---------------------------------------------------------------------------------------------
// TTreeNode

bool TTreeNode::GetSelected() const { return treeview && treeview->GetSelected() == this; }

void TTreeNode::SetSelected(bool value) {
  if (!treeview) return;
  if (value)
    treeview->SetSelected(this);
  else if (GetSelected())
    treeview->SetSelected(nullptr);
}

// A node whose treeview is null belongs to no tree, so deleting it does nothing.
void TTreeNode::Delete() {
  if (treeview) treeview->items.Delete(this);
}

// ---------------------------------------------------------------------------------------------
// TTreeNodes

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::u16string_view text) {
  // The new node's parent is the sibling's parent, so a top-level sibling or a null sibling both
  // give a top-level node.
  return Insert(sibling ? sibling->GetParent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::u16string_view text) { return Insert(parent, text); }

void TTreeNodes::Delete(TTreeNode* node) {
  // A null node or a node of another tree is ignored.
  if (!node || node->treeview != treeview) return;
  TTreeNode* before = treeview->lastselected;
  TTreeNodeItem* item = node->item;
  // While quiet is raised, the widget's own selection signal is not passed on, so releasing nodes
  // and dropping items cannot run OnChange halfway through the deletion.
  treeview->quiet++;
  ReleaseNodes(node);
  DropItem(item);
  treeview->quiet--;
  if (treeview->lastselected != before) {
    // The selected node was in the subtree: the selection has moved (or is gone).
    treeview->lastselected = nullptr;
    TTreeNode* now = treeview->GetSelected();
    // The new node is recorded before the handler runs, so a handler that reads or changes the
    // selection starts from it.
    treeview->lastselected = now;
    if (treeview->OnChange) {
      TTVChangedEvent handler = treeview->OnChange;
      handler(treeview, now);
    }
  } else {
    // The selection may still have moved inside the widget; CurrentChanged runs OnChange only if
    // it did.
    treeview->CurrentChanged();
  }
}

// ---------------------------------------------------------------------------------------------
// TTreeView

void TTreeView::CurrentChanged() {
  TTreeNode* now = GetSelected();
  // Repeated notices of the same node do not run OnChange again.
  if (now == lastselected) return;
  lastselected = now;
  if (OnChange) {
    // The handler may change the tree: it runs on a copy of itself.
    TTVChangedEvent handler = OnChange;
    handler(this, now);
  }
}

void TTreeView::SetSortType(TSortType value) {
  sorttype = value;
  // Choosing stText sorts the tree again each time, even when it is already stText.
  if (sorttype == stText) AlphaSort();
}

void TTreeView::NodeTextChanged() {
  if (sorttype == stText) AlphaSort();
}

void TTreeView::SetHideSelection(bool value) {
  hideselection = value;
  ApplySelectionLook();
}

void TTreeView::FullExpand() {
  // Only top-level nodes are walked here, because Expand(true) opens every node below them.
  for (TTreeNode* node = items.GetFirstNode(); node; node = node->GetNextSibling()) node->Expand(true);
}

void TTreeView::Clean() {
  lastselected = nullptr;
  quiet = 0;
  sorttype = stNone;
  rowselect = false;
  hideselection = true;
}
