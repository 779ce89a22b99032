// TTreeView: a tree of text nodes (TTreeNode, held by TTreeNodes) with one selected node.
#pragma once

#include <functional>

#include "vclcontrol.h"

class TTreeNode;
class TTreeNodes;
class TTreeView;
class TTreeNodeItem;

/// Runs after the selected node changed; `node` is the new one (null when none is left).
typedef std::function<void(TObject* sender, TTreeNode* node)> TTVChangedEvent;

/// How the nodes keep their order: as added, or sorted by text (a new node is put at its place
/// among its siblings, a node whose text changes is sorted anew).
enum TSortType { stNone, stText };

/// One node of a tree. Nodes are made by TTreeNodes and live until they are deleted (with
/// Delete, with a parent or with the tree); a pointer to a deleted node must not be used.
class TTreeNode {
 public:
  const UnicodeString& GetText() const { return text; }
  void SetText(std::u16string_view newtext);
  /// The parent node; null for a top-level node.
  TTreeNode* GetParent() const;
  /// 0 for a top-level node, 1 for its children and so on.
  int GetLevel() const;
  /// Children, in their current order.
  int GetCount() const;
  /// The child at an index from 0; null outside the range.
  TTreeNode* GetItem(int index) const;
  TTreeNode* GetFirstChild() const { return GetItem(0); }
  /// The next node of the same parent; null for the last.
  TTreeNode* GetNextSibling() const;

  bool GetExpanded() const;
  /// Opens the node; with `recurse` every node below it too.
  void Expand(bool recurse);
  void Collapse(bool recurse);

  bool GetSelected() const;
  /// Selecting a node makes it the tree's selected node (OnChange runs when that changes).
  void SetSelected(bool value);
  bool GetFocused() const;
  /// Selects the node and gives the tree the keyboard focus.
  void SetFocused(bool value);

  /// Deletes the node with every node below it.
  void Delete();

  TTreeView* GetTreeView() const { return treeview; }
  /// Free for the user of the tree.
  void* Data = nullptr;

  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  friend class TTreeNodeItem;
  TTreeNode(TTreeView* owner, TTreeNodeItem* newitem) : treeview(owner), item(newitem) {}
  ~TTreeNode() = default;

  TTreeView* treeview;
  TTreeNodeItem* item;
  UnicodeString text;
};

/// The nodes of a tree.
class TTreeNodes {
 public:
  /// A new node as the last one of `sibling`'s parent; top-level for a null sibling.
  TTreeNode* Add(TTreeNode* sibling, std::u16string_view text);
  /// A new node as the last child of `parent`; top-level for a null parent.
  TTreeNode* AddChild(TTreeNode* parent, std::u16string_view text);
  /// The first top-level node, or null.
  TTreeNode* GetFirstNode() const;
  /// Every node, at all levels.
  int GetCount() const { return count; }
  /// Deletes `node` with its subtree (nothing for null).
  void Delete(TTreeNode* node);
  /// Deletes every node.
  void Clear();

  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

 private:
  friend class TTreeView;
  friend class TTreeNode;
  explicit TTreeNodes(TTreeView* owner) : treeview(owner) {}
  TTreeNode* Insert(TTreeNode* parent, std::u16string_view text);
  /// Forgets the node objects of `node` and its subtree and deletes them; their items stay.
  void ReleaseNodes(TTreeNode* node);
  /// Takes the item of a deleted node (null: none) out of the widget and deletes it with the
  /// items below it; each implementation's own.
  void DropItem(TTreeNodeItem* item);

  TTreeView* treeview;
  int count = 0;
};

/// A tree of text nodes with one column and no header; one node at a time is selected.
///
/// Sorting compares texts ignoring the case of ASCII letters first and puts lower case first
/// among texts that differ only in case; other characters compare by their code.
class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* GetItems() { return &items; }
  /// The selected node, or null.
  TTreeNode* GetSelected() const;
  /// Selects `node` (null: none); OnChange runs when the selected node changes.
  void SetSelected(TTreeNode* node);

  /// Sorts the nodes of every level by their text; the selection stays. True.
  bool AlphaSort();
  TSortType GetSortType() const { return sorttype; }
  /// stText sorts at once; then every new node is put at its sorted place, and the tree is
  /// sorted again after a text change.
  void SetSortType(TSortType value);

  /// The selection is drawn across the whole row.
  bool GetRowSelect() const { return rowselect; }
  void SetRowSelect(bool value);
  /// The selection is hidden while the tree has no focus.
  bool GetHideSelection() const { return hideselection; }
  void SetHideSelection(bool value);

  void FullExpand();

  /// The order of sorting, shared by every implementation: ASCII letters compared without their
  /// case first, and among texts equal that way lower case first; other characters by their
  /// code. Negative, 0 or positive as `a` sorts before, with or after `b`.
  static int CompareTexts(std::u16string_view a, std::u16string_view b);

  TTVChangedEvent OnChange;

 protected:
  /// Events of the widget the control answers itself (an implementation's own notifications).
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  void Clean();
  void CurrentChanged();
  void NodeTextChanged();
  void ApplySelectionLook();

  TTreeNodes items;
  TTreeNode* lastselected;
  /// Counts the operations during which the widget's own selection signal is not passed on.
  int quiet;
  TSortType sorttype;
  bool rowselect;
  bool hideselection;
};
