// TTreeView on a QTreeWidget: nodes on the widget's items, selection, sorting and expansion.
#include "vcltreeview.h"

#include <QPalette>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "vclqt.h"

/// An item of the widget that knows its node and sorts as the control says.
class TTreeNodeItem : public QTreeWidgetItem {
 public:
  TTreeNodeItem() = default;
  // Set to null by ReleaseNodes when the node is deleted, so every reader of it checks for null
  // first.
  TTreeNode* node = nullptr;

  // Used by QTreeWidget::sortItems in AlphaSort; the cast holds because Insert puts only
  // TTreeNodeItem items into the tree, and an item whose node is gone sorts as empty text.
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto* that = static_cast<const TTreeNodeItem*>(&other);
    const UnicodeString& a = node ? node->text : UnicodeString();
    const UnicodeString& b = that->node ? that->node->text : UnicodeString();
    return Compare(a, b) < 0;
  }

  // AlphaSort and SortedPlace both order through this one function, so a node inserted into a
  // sorted tree lands where a later AlphaSort would also leave it.
  static int Compare(const UnicodeString& a, const UnicodeString& b) { return TTreeView::CompareTexts(a, b); }
};

namespace {

// Qt's own sorting stays off so it never reorders items on insertion; order comes only from
// Insert's chosen index or an explicit AlphaSort.
QTreeWidget* NewTreeWidget() {
  vclqt::EnsureApplication();
  auto* tree = new QTreeWidget();
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSortingEnabled(false);
  return tree;
}

// Null for a null item and for an item whose node was already released.
TTreeNode* NodeOf(QTreeWidgetItem* item) { return item ? static_cast<TTreeNodeItem*>(item)->node : nullptr; }

/// The index of the first child of `container` whose text sorts after `text`; the children are
/// sorted.
int SortedPlace(QTreeWidgetItem* container, const UnicodeString& text) {
  // An upper-bound binary search: with four children where `text` compares equal to children 1 and
  // 2 and lower than child 3, middle=2 gives low=3, then middle=3 gives high=3, so 3 is returned,
  // after the equal ones.
  int low = 0;
  int high = container->childCount();
  while (low < high) {
    int middle = low + (high - low) / 2;
    TTreeNode* sibling = NodeOf(container->child(middle));
    if (TTreeNodeItem::Compare(text, sibling ? sibling->GetText() : UnicodeString()) < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

// Changes only the descendants, not `item` itself, so callers set `item` before calling this.
void SetExpandedBelow(QTreeWidgetItem* item, bool expanded) {
  for (int c = 0; c < item->childCount(); c++) {
    QTreeWidgetItem* child = item->child(c);
    child->setExpanded(expanded);
    SetExpandedBelow(child, expanded);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTreeNode

void TTreeNode::SetText(std::u16string_view newtext) {
  text.assign(newtext);
  if (item) item->setText(0, vclqt::ToQString(text));
  if (treeview) treeview->NodeTextChanged();
}

// Qt gives top-level items a null parent rather than the invisible root, so top-level nodes report
// no parent.
TTreeNode* TTreeNode::GetParent() const { return item ? NodeOf(item->parent()) : nullptr; }

// Counts ancestors: a top-level node is level 0, its child 1.
int TTreeNode::GetLevel() const {
  int level = 0;
  for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent()) level++;
  return level;
}

int TTreeNode::GetCount() const { return item ? item->childCount() : 0; }

TTreeNode* TTreeNode::GetItem(int index) const {
  if (!item || index < 0 || index >= item->childCount()) return nullptr;
  return NodeOf(item->child(index));
}

TTreeNode* TTreeNode::GetNextSibling() const {
  if (!item) return nullptr;
  QTreeWidgetItem* parent = item->parent();
  // Top-level items have no parent item, so the invisible root holds them; an item in no tree
  // yields null.
  if (!parent && item->treeWidget()) parent = item->treeWidget()->invisibleRootItem();
  if (!parent) return nullptr;
  int index = parent->indexOfChild(item) + 1;
  return index < parent->childCount() ? NodeOf(parent->child(index)) : nullptr;
}

bool TTreeNode::GetExpanded() const { return item && item->isExpanded(); }

void TTreeNode::Expand(bool recurse) {
  if (!item) return;
  item->setExpanded(true);
  if (recurse) SetExpandedBelow(item, true);
}

void TTreeNode::Collapse(bool recurse) {
  if (!item) return;
  item->setExpanded(false);
  if (recurse) SetExpandedBelow(item, false);
}

bool TTreeNode::GetFocused() const {
  if (!GetSelected()) return false;
  // Focused only when this node is the current item and the tree's own widget holds keyboard
  // focus.
  QWidget* widget = vclqt::Widget(treeview->GetNative());
  return widget && widget->hasFocus();
}

void TTreeNode::SetFocused(bool value) {
  // Setting false does nothing: focus is not taken away from the tree.
  if (!treeview || !value) return;
  treeview->SetSelected(this);
  if (QWidget* widget = vclqt::Widget(treeview->GetNative())) widget->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// TTreeNodes

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, std::u16string_view text) {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(treeview->GetNative()));
  if (!tree) return nullptr;
  // A parent whose item is already gone cannot take children, so nothing is created.
  if (parent && !parent->item) return nullptr;
  auto* item = new TTreeNodeItem();
  auto* node = new TTreeNode(treeview, item);
  item->node = node;
  // The text is set directly rather than through SetText, so NodeTextChanged does not run for a
  // node not yet in the tree.
  node->text.assign(text);
  item->setText(0, vclqt::ToQString(node->text));
  QTreeWidgetItem* container = parent ? parent->item : tree->invisibleRootItem();
  // A sorted tree takes the node at its place among its siblings, which are sorted already:
  // behind every sibling that does not sort after it, where a stable sort of the whole tree
  // would put it. The other nodes stay where they are.
  int index = treeview->sorttype == stText ? SortedPlace(container, node->text) : container->childCount();
  // Raising quiet makes the currentItemChanged handler skip any change Qt makes during insertion;
  // CurrentChanged then runs once explicitly afterwards.
  treeview->quiet++;
  container->insertChild(index, item);
  count++;
  treeview->quiet--;
  treeview->CurrentChanged();
  return node;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(treeview->GetNative()));
  if (!tree || tree->topLevelItemCount() == 0) return nullptr;
  return NodeOf(tree->topLevelItem(0));
}

// Walks depth-first, detaching each item from its node so NodeOf returns null for it, clearing
// lastselected and lowering count per node; the items themselves stay for DropItem to delete.
void TTreeNodes::ReleaseNodes(TTreeNode* node) {
  TTreeNodeItem* item = node->item;
  if (item) {
    for (int c = 0; c < item->childCount(); c++) {
      if (TTreeNode* child = NodeOf(item->child(c))) ReleaseNodes(child);
    }
    item->node = nullptr;
  }
  if (treeview->lastselected == node) treeview->lastselected = nullptr;
  count--;
  delete node;
}

// Qt takes the item out of its tree and deletes the items below it.
void TTreeNodes::DropItem(TTreeNodeItem* item) { delete item; }

void TTreeNodes::Clear() {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(treeview->GetNative()));
  while (TTreeNode* first = GetFirstNode()) Delete(first);
  if (tree) tree->clear();
}

// ---------------------------------------------------------------------------------------------
// TTreeView

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner, vclqt::Native(NewTreeWidget())), items(this) {
  Clean();
  if (auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative())))
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
      if (!quiet) CurrentChanged();
    });
  ApplySelectionLook();
}

TTreeView::~TTreeView() {
  // No handler of the window runs while the tree goes.
  OnChange = nullptr;
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative()));
  // Disconnecting and raising quiet, which is never lowered again, keeps clearing the items from
  // reaching handlers of a control being destroyed.
  if (tree) QObject::disconnect(tree, &QTreeWidget::currentItemChanged, nullptr, nullptr);
  quiet++;
  items.Clear();
  Clean();
}

TTreeNode* TTreeView::GetSelected() const {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative()));
  return tree ? NodeOf(tree->currentItem()) : nullptr;
}

void TTreeView::SetSelected(TTreeNode* node) {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative()));
  // A node of another tree is ignored; null clears the current item.
  if (!tree || (node && node->treeview != this)) return;
  quiet++;
  tree->setCurrentItem(node ? node->item : nullptr);
  quiet--;
  CurrentChanged();
}

bool TTreeView::AlphaSort() {
  auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative()));
  if (!tree) return true;
  quiet++;
  // sortItems also orders every level below, through TTreeNodeItem::operator<; the result is
  // always true.
  tree->sortItems(0, Qt::AscendingOrder);
  quiet--;
  CurrentChanged();
  return true;
}

void TTreeView::SetRowSelect(bool value) {
  rowselect = value;
  if (auto* tree = static_cast<QTreeWidget*>(vclqt::Widget(GetNative()))) tree->setAllColumnsShowFocus(value);
}

void TTreeView::ApplySelectionLook() {
  QWidget* widget = vclqt::Widget(GetNative());
  if (!widget) return;
  QPalette palette = widget->palette();
  // Hiding makes the inactive highlight match the background and text colours, so the selection
  // disappears when the tree loses focus; otherwise the inactive colours copy the active ones and
  // the selection looks the same either way.
  if (hideselection) {
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
  } else {
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
  }
  widget->setPalette(palette);
}

bool TTreeView::HandleNativeEvent(TNativeEvent* event) { return TWinControl::HandleNativeEvent(event); }
