// TTreeView on comctl32's tree view: nodes on its items, selection by TVN_SELCHANGED, sorting by TVM_SORTCHILDRENCB.
#include "vcltreeview.h"

#include <algorithm>
#include <map>
#include <vector>

#include "vclwin32.h"

using vclwin::H;

/// An item of the control, with the order of its children as the control shows them (the
/// control itself answers only "next" and "first child", which cost a message each).
class TTreeNodeItem {
 public:
  // The control's handle for this item; the invisible root has none, so callers use TVI_ROOT in
  // its place.
  HTREEITEM handle = nullptr;
  // The node this item shows; null on a root and on items whose node ReleaseNodes has deleted,
  // which is why Text() checks it.
  TTreeNode* node = nullptr;
  // Null only on a root; every item made by Insert points at its container.
  TTreeNodeItem* parent = nullptr;
  // Owned: the destructor deletes each child, so deleting a root frees the whole mirror of that
  // tree.
  std::vector<TTreeNodeItem*> children;
  /// The place before a sort, which keeps equal texts in their order in both the control and here.
  size_t order = 0;

  // Frees only this mirror; it sends nothing to the control and does not delete the nodes.
  ~TTreeNodeItem() {
    for (TTreeNodeItem* child : children) delete child;
  }
  // Returns a reference that stays valid for the nodeless root and released items, through a
  // static empty string.
  const UnicodeString& Text() const {
    static const UnicodeString none;
    return node ? node->GetText() : none;
  }
  // Linear search; for a child not in the list it returns children.size(), so GetNextSibling then
  // adds one and finds no sibling.
  size_t IndexOf(const TTreeNodeItem* child) const {
    return static_cast<size_t>(std::find(children.begin(), children.end(), child) - children.begin());
  }
};

namespace {

/// The invisible root of each tree, which holds its top-level items.
std::map<const TTreeView*, TTreeNodeItem*>& Roots() {
  // Keyed by the tree's address; RootOf adds entries on first use and the tree's destructor
  // removes its own.
  static std::map<const TTreeView*, TTreeNodeItem*> roots;
  return roots;
}

// operator[] inserts a null entry on first lookup, which is replaced at once by a new root, so
// even a const reader such as GetFirstNode creates the root.
TTreeNodeItem* RootOf(const TTreeView* tree) {
  TTreeNodeItem*& root = Roots()[tree];
  if (!root) root = new TTreeNodeItem();
  return root;
}

// Orders by text first and breaks ties by the place recorded before the sort, so two items both
// named "b" at places 0 and 2 keep 0 before 2.
bool Before(const TTreeNodeItem* a, const TTreeNodeItem* b) {
  int order = TTreeView::CompareTexts(a->Text(), b->Text());
  return order != 0 ? order < 0 : a->order < b->order;
}

// The lParam of each item is its TTreeNodeItem, set by Insert; 0 comes back only when both text
// and recorded place are equal.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM) {
  auto* x = reinterpret_cast<const TTreeNodeItem*>(a);
  auto* y = reinterpret_cast<const TTreeNodeItem*>(b);
  return Before(x, y) ? -1 : Before(y, x) ? 1 : 0;
}

/// Sorts the children of `item` and every level below, here and in the control.
void SortBelow(HWND tree, TTreeNodeItem* item) {
  // Places are recorded before either sort, so the control's sort and the stable sort of the
  // mirror order equal texts the same way.
  for (size_t c = 0; c < item->children.size(); c++) item->children[c]->order = c;
  if (item->children.size() > 1) {
    TVSORTCB sort{};
    // The root has no handle; TVI_ROOT addresses the top-level items.
    sort.hParent = item->handle ? item->handle : TVI_ROOT;
    sort.lpfnCompare = CompareItems;
    // The control sorts only the direct children of hParent, which is why this function recurses.
    SendMessageW(tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
    // The same comparator keeps the mirror's children in the order the control now shows.
    std::stable_sort(item->children.begin(), item->children.end(), Before);
  }
  // Every child is visited, even one with no children, so each level also gets its places
  // recorded.
  for (TTreeNodeItem* child : item->children) SortBelow(tree, child);
}

/// The index of the first child of `container` whose text sorts after `text`.
size_t SortedPlace(const TTreeNodeItem* container, const UnicodeString& text) {
  // upper_bound assumes the children are already in CompareTexts order; with children "a", "b",
  // "b", "c", a new "b" gets index 3, after both equal texts.
  return static_cast<size_t>(std::upper_bound(container->children.begin(), container->children.end(), text,
                                              [](const UnicodeString& t, const TTreeNodeItem* item) {
                                                return TTreeView::CompareTexts(t, item->Text()) < 0;
                                              }) -
                             container->children.begin());
}

// Acts on every descendant of `item` but not on `item` itself, and sends the message to leaves
// too.
void SetExpandedBelow(HWND tree, TTreeNodeItem* item, bool expanded) {
  for (TTreeNodeItem* child : item->children) {
    SendMessageW(tree, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(child->handle));
    SetExpandedBelow(tree, child, expanded);
  }
}

// CreateChild makes the window hidden under the parking window; the style draws lines and buttons,
// also beside top-level items.
TNativeControl* NewTreeWindow() {
  return vclwin::Native(vclwin::CreateChild(WC_TREEVIEWW, WS_TABSTOP | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                                            WS_EX_CLIENTEDGE));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTreeNode

void TTreeNode::SetText(std::u16string_view newtext) {
  // The text is stored first, so a node keeps it even when no window exists to show it.
  text.assign(newtext);
  if (item && treeview && treeview->GetNative()) {
    // pszText points into `wide`, which must outlive the SendMessageW below.
    std::wstring wide = vclwin::W(text);
    TVITEMW change{};
    change.mask = TVIF_TEXT;
    change.hItem = item->handle;
    change.pszText = wide.data();
    SendMessageW(H(treeview->GetNative()), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
  }
  // The tree hears of the new text whether or not the control was updated.
  if (treeview) treeview->NodeTextChanged();
}

// A top-level item's parent is the root, whose node is null, so top-level nodes report no parent.
TTreeNode* TTreeNode::GetParent() const { return item && item->parent ? item->parent->node : nullptr; }

// Counts ancestors that carry a node; the root stops the walk, so a top-level node is level 0 and
// its children level 1.
int TTreeNode::GetLevel() const {
  int level = 0;
  for (TTreeNodeItem* up = item ? item->parent : nullptr; up && up->node; up = up->parent) level++;
  return level;
}

int TTreeNode::GetCount() const { return item ? static_cast<int>(item->children.size()) : 0; }

TTreeNode* TTreeNode::GetItem(int index) const {
  if (!item || index < 0 || index >= GetCount()) return nullptr;
  return item->children[static_cast<size_t>(index)]->node;
}

// Uses the mirror's order rather than asking the control, and null when this node is its parent's
// last child.
TTreeNode* TTreeNode::GetNextSibling() const {
  if (!item || !item->parent) return nullptr;
  size_t index = item->parent->IndexOf(item) + 1;
  return index < item->parent->children.size() ? item->parent->children[index]->node : nullptr;
}

// Asks the control each time; without an item or a window it reports collapsed.
bool TTreeNode::GetExpanded() const {
  if (!item || !treeview || !treeview->GetNative()) return false;
  return (SendMessageW(H(treeview->GetNative()), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item->handle), TVIS_EXPANDED) &
          TVIS_EXPANDED) != 0;
}

// With `recurse`, every item below is expanded as well, after this one.
void TTreeNode::Expand(bool recurse) {
  if (!item || !treeview || !treeview->GetNative()) return;
  HWND tree = H(treeview->GetNative());
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item->handle));
  if (recurse) SetExpandedBelow(tree, item, true);
}

void TTreeNode::Collapse(bool recurse) {
  if (!item || !treeview || !treeview->GetNative()) return;
  HWND tree = H(treeview->GetNative());
  SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item->handle));
  if (recurse) SetExpandedBelow(tree, item, false);
}

bool TTreeNode::GetFocused() const {
  return GetSelected() && treeview->GetNative() && GetFocus() == H(treeview->GetNative());
}

// SetFocused(false) does nothing; true selects this node and gives the tree's window the keyboard
// focus.
void TTreeNode::SetFocused(bool value) {
  if (!treeview || !value) return;
  treeview->SetSelected(this);
  if (treeview->GetNative()) SetFocus(H(treeview->GetNative()));
}

// ---------------------------------------------------------------------------------------------
// TTreeNodes

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, std::u16string_view text) {
  // No node is made before the tree has a window, nor under a parent that has no item.
  if (!treeview->GetNative()) return nullptr;
  if (parent && !parent->item) return nullptr;
  HWND tree = H(treeview->GetNative());
  // A null parent puts the node at the top level, under the tree's root.
  TTreeNodeItem* container = parent ? parent->item : RootOf(treeview);
  auto* item = new TTreeNodeItem();
  auto* node = new TTreeNode(treeview, item);
  item->node = node;
  item->parent = container;
  node->text.assign(text);
  // A sorted tree takes the node behind every sibling that does not sort after it, where a
  // stable sort of the whole tree would put it.
  size_t index = treeview->sorttype == stText ? SortedPlace(container, node->text) : container->children.size();
  std::wstring wide = vclwin::W(node->text);
  TVINSERTSTRUCTW insert{};
  insert.hParent = container->handle ? container->handle : TVI_ROOT;
  // The control places the item after the handle of the sibling at index - 1, the same place the
  // mirror uses below; index 0 goes first.
  insert.hInsertAfter = index == 0 ? TVI_FIRST : container->children[index - 1]->handle;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = wide.data();
  // The mirror item rides in lParam, so CompareItems and GetSelected can map a control item back.
  insert.item.lParam = reinterpret_cast<LPARAM>(item);
  // Raising quiet keeps any selection change during the insert from reaching CurrentChanged before
  // the mirror is updated; one call follows at the end.
  treeview->quiet++;
  item->handle = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  container->children.insert(container->children.begin() + static_cast<std::ptrdiff_t>(index), item);
  count++;
  treeview->quiet--;
  treeview->CurrentChanged();
  return node;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  TTreeNodeItem* root = RootOf(treeview);
  return root->children.empty() ? nullptr : root->children.front()->node;
}

// Deletes this node and every node below it, one count each, but leaves their items in place with
// a null node; a deleted node stops being lastselected.
void TTreeNodes::ReleaseNodes(TTreeNode* node) {
  TTreeNodeItem* item = node->item;
  if (item) {
    for (TTreeNodeItem* child : item->children) {
      if (child->node) ReleaseNodes(child->node);
    }
    item->node = nullptr;
  }
  if (treeview->lastselected == node) treeview->lastselected = nullptr;
  count--;
  delete node;
}

// The control deletes the item with its subtree; the item is then unlinked from its parent and
// deleted, which frees its mirror children too.
void TTreeNodes::DropItem(TTreeNodeItem* item) {
  if (!item) return;
  if (treeview->GetNative())
    SendMessageW(H(treeview->GetNative()), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item->handle));
  if (item->parent) {
    auto& siblings = item->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  }
  delete item;
}

void TTreeNodes::Clear() {
  while (TTreeNode* first = GetFirstNode()) Delete(first);
}

// ---------------------------------------------------------------------------------------------
// TTreeView

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner, NewTreeWindow()), items(this) {
  Clean();
  ApplySelectionLook();
}

TTreeView::~TTreeView() {
  // With OnChange cleared and quiet raised, removing every node fires no change notification.
  OnChange = nullptr;
  quiet++;
  items.Clear();
  // The root is freed and its entry erased, so a later tree at the same address starts with a
  // fresh root.
  auto found = Roots().find(this);
  if (found != Roots().end()) {
    delete found->second;
    Roots().erase(found);
  }
  Clean();
}

TTreeNode* TTreeView::GetSelected() const {
  if (!GetNative()) return nullptr;
  HWND tree = H(GetNative());
  // TVGN_CARET is the control's selected item.
  auto handle = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!handle) return nullptr;
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = handle;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  auto* entry = reinterpret_cast<TTreeNodeItem*>(item.lParam);
  // Null when nothing is selected, when TVM_GETITEMW fails, or when the item carries no mirror
  // item.
  return entry ? entry->node : nullptr;
}

void TTreeView::SetSelected(TTreeNode* node) {
  // A node of another tree is ignored; a null node or one without an item selects nothing,
  // clearing the selection.
  if (!GetNative() || (node && node->treeview != this)) return;
  quiet++;
  SendMessageW(H(GetNative()), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node && node->item ? node->item->handle : nullptr));
  quiet--;
  CurrentChanged();
}

bool TTreeView::AlphaSort() {
  // Reports success even when there is no window and nothing was sorted.
  if (!GetNative()) return true;
  quiet++;
  SortBelow(H(GetNative()), RootOf(this));
  quiet--;
  CurrentChanged();
  return true;
}

void TTreeView::SetRowSelect(bool value) {
  rowselect = value;
  if (!GetNative()) return;
  HWND tree = H(GetNative());
  // The bit is cleared and set again from `value`, so repeated calls leave the style the same.
  LONG style = GetWindowLongW(tree, GWL_STYLE) & ~TVS_FULLROWSELECT;
  if (value) style |= TVS_FULLROWSELECT;
  SetWindowLongW(tree, GWL_STYLE, style);
}

void TTreeView::ApplySelectionLook() {
  if (!GetNative()) return;
  HWND tree = H(GetNative());
  LONG style = GetWindowLongW(tree, GWL_STYLE) & ~TVS_SHOWSELALWAYS;
  // When hideselection is false the selection stays drawn while the tree lacks the focus.
  if (!hideselection) style |= TVS_SHOWSELALWAYS;
  SetWindowLongW(tree, GWL_STYLE, style);
}

bool TTreeView::HandleNativeEvent(TNativeEvent* event) {
  // Every reflected WM_NOTIFY is consumed with result 0; only TVN_SELCHANGEDW acts, and only while
  // quiet is zero.
  if (event->msg == vclwin::ReflectBase + WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(event->lparam);
    if (header->code == TVN_SELCHANGEDW && !quiet) CurrentChanged();
    event->result = 0;
    return true;
  }
  return TWinControl::HandleNativeEvent(event);
}
