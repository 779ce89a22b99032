// TTreeView: nodes and levels, sorting, selection with OnChange, deletion of subtrees, expansion.
#include "vcltreeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "vclapplication.h"
#include "vclform.h"
#include "vclqt.h"

namespace {

// The fixture places a client-aligned tree on a 400x400 form. Every OnChange checks its sender and
// appends the node, so tests can assert exactly which changes fired and how many.
class TreeViewTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 400);
    tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetAlign(alClient);
    tree->Show();
    tree->OnChange = [this](TObject* sender, TTreeNode* node) {
      EXPECT_EQ(sender, tree);
      changes.push_back(node);
    };
  }
  void TearDown() override { delete form; }

  /// The texts of `node`'s children (top level for null), in order.
  std::vector<std::u16string> Texts(TTreeNode* node) {
    std::vector<std::u16string> texts;
    // A null node means the top level, which is walked from the tree's first node.
    TTreeNode* child = node ? node->GetFirstChild() : tree->GetItems()->GetFirstNode();
    for (; child; child = child->GetNextSibling()) texts.push_back(child->GetText());
    return texts;
  }

  TForm* form = nullptr;
  TTreeView* tree = nullptr;
  std::vector<TTreeNode*> changes;
};

TEST_F(TreeViewTest, NodesKnowTheirPlace) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* root = items->AddChild(nullptr, u"All");
  TTreeNode* ip = items->AddChild(root, u"IP [203.0.113.7]");
  TTreeNode* local = items->AddChild(ip, u"IP [192.168.1.20]");
  // Add puts the new node beside the given one, not under it. So UART becomes root's next sibling
  // with no parent, while AddChild nests.
  TTreeNode* uart = items->Add(root, u"UART");
  EXPECT_EQ(items->GetCount(), 4);
  EXPECT_EQ(items->GetFirstNode(), root);
  EXPECT_EQ(root->GetNextSibling(), uart);
  EXPECT_EQ(uart->GetParent(), nullptr);
  EXPECT_EQ(local->GetParent(), ip);
  EXPECT_EQ(ip->GetParent(), root);
  EXPECT_EQ(local->GetLevel(), 2);
  // A node's count covers only its direct children: root holds ip alone, and index 1 lies past the
  // end, so it gives null.
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_EQ(root->GetItem(0), ip);
  EXPECT_EQ(root->GetItem(1), nullptr);
  local->SetText(u"Windows messages");
  EXPECT_EQ(local->GetText(), u"Windows messages");
  // The rename must reach the native QTreeWidget item two levels down.
  EXPECT_EQ(static_cast<QTreeWidget*>(vclqt::Widget(tree->GetNative()))->topLevelItem(0)->child(0)->child(0)->text(0),
            QString("Windows messages"));
  // Adding nodes selects nothing by itself.
  EXPECT_EQ(tree->GetSelected(), nullptr);
  EXPECT_TRUE(changes.empty());
}

TEST_F(TreeViewTest, AlphaSortOrdersEveryLevelAndKeepsTheSelection) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* root = items->AddChild(nullptr, u"All");
  items->AddChild(nullptr, u"UART");
  items->AddChild(nullptr, u"apple");
  // Before sorting, "Local" is root's first child. Expected order: "#" precedes letters; "IP"
  // precedes its longer forms; digits compare as characters, so "10..." precedes "192..." and "]"
  // follows "9"; "ip [1]" precedes "IP [1]" on a case tie.
  for (const char16_t* text : {u"Local", u"IP [192.168.1.20]", u"# Local (no internet)", u"IP [10.0.0.5]", u"ip [1]",
                               u"IP [1]", u"Zorrel", u"IP"}) {
    items->AddChild(root, text);
  }
  TTreeNode* deep = items->AddChild(root->GetItem(0), u"b");
  items->AddChild(root->GetItem(0), u"a");
  tree->SetSelected(deep);
  // The selection's own OnChange is cleared, so the check below sees only what sorting fired.
  changes.clear();
  EXPECT_TRUE(tree->AlphaSort());
  EXPECT_EQ(Texts(nullptr), (std::vector<std::u16string>{u"All", u"apple", u"UART"}));
  EXPECT_EQ(Texts(root), (std::vector<std::u16string>{u"# Local (no internet)", u"IP", u"IP [10.0.0.5]",
                                                      u"IP [192.168.1.20]", u"ip [1]", u"IP [1]", u"Local", u"Zorrel"}));
  // The parent is read again after the sort, because deep was added under root's first child
  // before sorting.
  TTreeNode* parentofdeep = deep->GetParent();
  EXPECT_EQ(Texts(parentofdeep), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(tree->GetSelected(), deep);
  EXPECT_TRUE(changes.empty());
}

TEST_F(TreeViewTest, SortTypeTextKeepsNodesSortedOnAddAndRename) {
  // The sort type is set before any node exists, so every addition is placed in order.
  tree->SetSortType(stText);
  TTreeNodes* items = tree->GetItems();
  TTreeNode* c = items->AddChild(nullptr, u"c");
  items->AddChild(nullptr, u"b");
  items->AddChild(nullptr, u"a");
  EXPECT_EQ(Texts(nullptr), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // Renaming moves the node: "0" sorts before letters, so the former "c" becomes first.
  c->SetText(u"0");
  EXPECT_EQ(Texts(nullptr), (std::vector<std::u16string>{u"0", u"a", u"b"}));
}

TEST_F(TreeViewTest, SortedTreeTakesNewNodesAtTheirPlaceWithoutSortingTheWholeTree) {
  // A second tree, kept in the order added and sorted whole after every addition, is the
  // reference: the sorted tree must come out the same, duplicates and case variants included.
  TTreeView* reference = new TTreeView(form);
  reference->SetParent(form);
  tree->SetSortType(stText);
  auto* widget = static_cast<QTreeWidget*>(vclqt::Widget(tree->GetNative()));
  int layouts = 0;
  // The test counts layoutChanged on the sorted tree's model; a count of 0 at the end shows that
  // no addition reordered the whole list.
  QObject::connect(widget->model(), &QAbstractItemModel::layoutChanged, [&layouts]() { layouts++; });

  const char16_t* texts[] = {u"IP [10.0.0.5]", u"IP", u"ip", u"# Local", u"IP [10.0.0.5]", u"Zorrel", u"IP [1]",
                             u"ip [1]", u"IP", u"a", u"A", u"IP [10.0.0.50]", u"", u"IP [9.9.9.9]", u"ip"};
  TTreeNode* parent = tree->GetItems()->AddChild(nullptr, u"All");
  TTreeNode* referenceparent = reference->GetItems()->AddChild(nullptr, u"All");
  std::vector<TTreeNode*> added;
  std::vector<TTreeNode*> referenceadded;
  for (const char16_t* text : texts) {
    added.push_back(tree->GetItems()->AddChild(parent, text));
    referenceadded.push_back(reference->GetItems()->AddChild(referenceparent, text));
    reference->AlphaSort();
    // Some nodes get children of their own, at the top level too.
    if (added.size() % 4 == 0) {
      tree->GetItems()->AddChild(added.back(), text);
      tree->GetItems()->AddChild(nullptr, text);
      reference->GetItems()->AddChild(referenceadded.back(), text);
      reference->GetItems()->AddChild(nullptr, text);
      reference->AlphaSort();
    }
  }
  // Equal texts keep the order in which they came: compare the nodes, not only their texts.
  for (TTreeNode* top = tree->GetItems()->GetFirstNode(), *other = reference->GetItems()->GetFirstNode(); top || other;
       top = top ? top->GetNextSibling() : nullptr, other = other ? other->GetNextSibling() : nullptr) {
    // Both walks must end together; one running out early means the top-level lists differ in
    // length.
    ASSERT_TRUE(top && other);
    EXPECT_EQ(top->GetText(), other->GetText());
  }
  ASSERT_EQ(parent->GetCount(), referenceparent->GetCount());
  for (int c = 0; c < parent->GetCount(); c++) {
    TTreeNode* node = parent->GetItem(c);
    TTreeNode* other = referenceparent->GetItem(c);
    EXPECT_EQ(node->GetText(), other->GetText()) << c;
    size_t index = std::find(added.begin(), added.end(), node) - added.begin();
    size_t otherindex = std::find(referenceadded.begin(), referenceadded.end(), other) - referenceadded.begin();
    EXPECT_EQ(index, otherindex) << c;
    EXPECT_EQ(node->GetCount(), other->GetCount()) << c;
  }
  // No addition re-sorted the tree as a whole.
  EXPECT_EQ(layouts, 0);
  // A renamed node still finds its place.
  added[0]->SetText(u"0");
  EXPECT_EQ(parent->GetItem(2), added[0]);  // behind "" and "# Local"
  delete reference;
}

TEST_F(TreeViewTest, SelectionFromCodeRunsOnChangeOncePerChange) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* a = items->AddChild(nullptr, u"a");
  TTreeNode* b = items->AddChild(nullptr, u"b");
  // Selecting the node that is already selected fires nothing. Selecting b by its flag fires once,
  // and focusing it again adds nothing, hence only a then b.
  tree->SetSelected(a);
  tree->SetSelected(a);
  b->SetSelected(true);
  b->SetFocused(true);
  EXPECT_EQ(changes, (std::vector<TTreeNode*>{a, b}));
  EXPECT_TRUE(b->GetSelected());
  EXPECT_FALSE(a->GetSelected());
  // Clearing the selection fires OnChange once, with null.
  tree->SetSelected(nullptr);
  EXPECT_EQ(changes.back(), nullptr);
  EXPECT_EQ(tree->GetSelected(), nullptr);
}

TEST_F(TreeViewTest, UserClickSelectsAndRunsOnChange) {
  TTreeNodes* items = tree->GetItems();
  items->AddChild(nullptr, u"a");
  TTreeNode* b = items->AddChild(nullptr, u"b");
  // Rows get geometry only once the form is shown and its messages processed; before that,
  // visualItemRect would be empty.
  form->Show();
  Application->ProcessMessages();
  auto* widget = static_cast<QTreeWidget*>(vclqt::Widget(tree->GetNative()));
  QRect rect = widget->visualItemRect(widget->topLevelItem(1));
  ASSERT_FALSE(rect.isEmpty());
  QPointF at = rect.center();
  QWidget* viewport = widget->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The view takes mouse input on its viewport, so both events go there, in viewport coordinates
  // at the row's centre.
  QApplication::sendEvent(viewport, &press);
  QApplication::sendEvent(viewport, &release);
  EXPECT_EQ(tree->GetSelected(), b);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), b);
}

TEST_F(TreeViewTest, DeletingTheSelectedSubtreeMovesTheSelectionWithOneOnChange) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* root = items->AddChild(nullptr, u"All");
  TTreeNode* ip = items->AddChild(root, u"IP");
  TTreeNode* local = items->AddChild(ip, u"IP [10.0.0.5]");
  TTreeNode* uart = items->AddChild(nullptr, u"UART");
  tree->SetSelected(local);
  changes.clear();

  // A subtree without the selection goes silently.
  TTreeNode* other = items->AddChild(nullptr, u"other");
  items->AddChild(other, u"child");
  // Before this delete the tree holds 6 nodes (All, IP, its child, UART, other, child). Dropping
  // the 2-node subtree leaves 4 with no OnChange, since the selection was not in it.
  other->Delete();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(items->GetCount(), 4);

  // Deleting root removes 3 nodes, including the selected one, and leaves only UART.
  root->Delete();
  EXPECT_EQ(items->GetCount(), 1);
  ASSERT_EQ(changes.size(), 1u);
  // The selection moved to a node that still exists (or to none).
  EXPECT_EQ(changes[0], tree->GetSelected());
  EXPECT_TRUE(changes[0] == uart || changes[0] == nullptr);
  EXPECT_EQ(items->GetFirstNode(), uart);

  uart->SetSelected(true);
  changes.clear();
  items->Delete(uart);
  EXPECT_EQ(items->GetCount(), 0);
  // Deleting the last, selected node reports the loss of selection once, with null.
  EXPECT_EQ(changes, std::vector<TTreeNode*>{nullptr});
  EXPECT_EQ(tree->GetSelected(), nullptr);
}

TEST_F(TreeViewTest, ExpandWithSubtreeAndSelectionLook) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* root = items->AddChild(nullptr, u"All");
  TTreeNode* ip = items->AddChild(root, u"IP");
  TTreeNode* local = items->AddChild(ip, u"IP [10.0.0.5]");
  items->AddChild(local, u"deeper");
  // Expand(false) opens only root; Expand(true) and Collapse(true) reach every level below.
  root->Expand(false);
  EXPECT_TRUE(root->GetExpanded());
  EXPECT_FALSE(ip->GetExpanded());
  root->Expand(true);
  EXPECT_TRUE(ip->GetExpanded());
  EXPECT_TRUE(local->GetExpanded());
  root->Collapse(true);
  EXPECT_FALSE(local->GetExpanded());
  tree->FullExpand();
  EXPECT_TRUE(local->GetExpanded());

  tree->SetRowSelect(false);
  tree->SetHideSelection(false);
  EXPECT_FALSE(tree->GetRowSelect());
  EXPECT_FALSE(tree->GetHideSelection());
  QPalette palette = vclqt::Widget(tree->GetNative())->palette();
  // With HideSelection off, the inactive highlight equals the active one, so the selection stays
  // visible without focus.
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), palette.color(QPalette::Active, QPalette::Highlight));
}

TEST_F(TreeViewTest, GoingTreeRunsNoHandler) {
  TTreeNodes* items = tree->GetItems();
  TTreeNode* a = items->AddChild(nullptr, u"a");
  items->AddChild(a, u"b");
  tree->SetSelected(a);
  changes.clear();
  // Deleting the form also deletes the tree and its selected node, and no OnChange may fire during
  // that teardown. The pointer is then cleared so TearDown deletes nothing.
  delete form;
  form = nullptr;
  EXPECT_TRUE(changes.empty());
}

}  // namespace
