/*
 * Checks the base class of the scene objects through TestObject: registration in the host model,
 * names, child lists, lookups by name and id, and the cloning, copying and rebinding of the model
 * object behind it. Changes go in through the object, its parent or scenorama::access, and the
 * tests then read what the other sides show: the model's ids, the tree control, the document's
 * modified flag. An object made with a parent is owned by that parent's child list, while one made
 * without belongs to the test, which has to release it. Raw pointers to children therefore die
 * with the list's reference unless the test took its own with AddRef, and TestObject::Living()
 * shows what is left.
 */
#include "scenorama/scene/abstract_object.h"

#include <cstdint>
#include <optional>
#include <set>

#include "kt/com/dispatch.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/guid.h"
#include "kt/ui/controls.h"
#include "scenorama/access/host_model.h"
#include "scenorama/ui/navigator_item.h"
#include "scene_fixture.h"
#include "test_objects.h"

namespace scenorama::scene::testing {
namespace {

using Ids = std::vector<std::string>;
using ObjectBase = SceneTest;

// Gives "<missing>" for an attribute that does not exist, so that a test can tell it from one that
// exists with an empty value.
std::string ValueText(IModelObject* object, const std::string& name) {
  auto attribute = scenorama::access::GetAttribute(object, name);
  return attribute ? scenorama::access::GetValueText(attribute.Get()) : "<missing>";
}

TEST_F(ObjectBase, AnEmptyIdBecomesANewGuidAndTheObjectIsRegisteredUnderIt) {
  auto* a = new TestObject(nullptr, nullptr, "A");
  auto* b = new TestObject(nullptr, nullptr, "B");
  // In the form of a scene file's ids: a GUID upper case in braces.
  const std::optional<GUID> guid = kt::com::ParseGuid(a->GetId());
  ASSERT_TRUE(guid.has_value()) << a->GetId();
  // Parsing and formatting again must give the same text, which pins the case and the braces;
  // ParseGuid succeeding would not show that by itself.
  EXPECT_EQ(a->GetId(), kt::com::FormatGuid(*guid));
  EXPECT_NE(a->GetId(), b->GetId());
  EXPECT_EQ(ModelIds(), (Ids{a->GetId(), b->GetId()}));
  EXPECT_EQ(ValueText(a->GetModelObject().Get(), "internal_id"), a->GetId());
  // An id passed to the constructor is used as it stands, with no GUID made for it.
  auto* fixed = new TestObject(nullptr, nullptr, "C", "render_settings");
  EXPECT_TRUE(scenorama::access::GetObject(Model(), "render_settings"));
  for (auto* object : {a, b, fixed}) object->Release();
  EXPECT_TRUE(ModelIds().empty());
  EXPECT_EQ(TestObject::Living(), 0);
}

TEST_F(ObjectBase, NameIsTheAutomationPropertyWithDispid500) {
  auto* object = new TestObject(nullptr, nullptr, "Crane");
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames("name", &id), S_OK);
  EXPECT_EQ(id, 500);
  EXPECT_EQ(kt::com::GetProperty(object, "Name").AsBstr(), "Crane");
  // The property and the display name part here: the put changes what GetText returns and leaves
  // GetName at "Crane". Only a change of the model's "name" attribute, as in the next test, or
  // SetName reaches GetName.
  kt::com::PutProperty(object, "Name", kt::com::Variant(std::string("Lift")));
  EXPECT_EQ(object->GetText(), "Lift");
  EXPECT_EQ(object->GetName(), "Crane") << "the display name is the model's";
  EXPECT_EQ(object->GetObjectFlag(), 1);
  object->Release();
}

// Follows one write of the model's "name" attribute to three places: the object's GetName, the
// text of its tree entry and the document's modified flag. The second half takes the object, its
// item and the entries apart step by step.
TEST_F(ObjectBase, RenamingThroughTheModelUpdatesNameTreeAndDocument) {
  kt::ui::TreeCtrl tree;
  SetNavigatorTreeControl(&tree);
  // A top-level entry is inserted under TVI_ROOT explicitly; an item made with a label goes
  // under its object's parent's entry.
  auto* group = new TestObject(Document(), nullptr, "Movables");
  VhCKinetraNavigatorItem group_item(group, 0, 9, kt::ui::TVI_ROOT);
  ASSERT_TRUE(group_item.InsertAndBind());
  auto* object = new TestObject(Document(), group, "Car");
  // The item is made before it has an entry; InsertAndBind creates the entry and ties item and
  // object to each other. The entry's text is the object's name "Car", not the "label" given here.
  auto* item = new VhCKinetraNavigatorItem("label", object, 3);
  ASSERT_TRUE(item->InsertAndBind());
  EXPECT_EQ(tree.GetParentItem(item->GetTreeItem()), group_item.GetTreeItem());
  EXPECT_EQ(object->GetNavigatorItem(), item);
  EXPECT_EQ(tree.GetItemText(item->GetTreeItem()), "Car");
  // Clears the flag first, so that IsModified below can only answer for the attribute writes that
  // follow.
  Document()->SetModifiedFlag(false);
  // "Name" (another case) is not the base's.
  scenorama::access::AddAttribute(object->GetModelObject().Get(), "Name", "x", "string");
  scenorama::access::SetAttributeValue(object->GetModelObject().Get(), "Name",
                                       kt::com::Variant(std::string("Other")));
  EXPECT_EQ(object->GetName(), "Car");
  EXPECT_FALSE(Document()->IsModified());
  scenorama::access::SetAttributeValue(object->GetModelObject().Get(), "name",
                                       kt::com::Variant(std::string("Truck")));
  EXPECT_EQ(object->GetName(), "Truck");
  EXPECT_EQ(tree.GetItemText(item->GetTreeItem()), "Truck");
  EXPECT_TRUE(Document()->IsModified());
  // A "string" attribute written as a number arrives as text.
  scenorama::access::SetAttributeValue(object->GetModelObject().Get(), "name",
                                       kt::com::Variant(std::int32_t{42}));
  EXPECT_EQ(object->GetName(), "42");
  // Destroying the object unbinds its item; the item removes its entry.
  object->RemoveFromParent();
  // The list held the last reference, so `object` is gone by now and must not be used. The item
  // outlives it with a null object and still has its tree entry until it is deleted; the one entry
  // then left is the group's.
  EXPECT_EQ(item->GetObject(), nullptr);
  delete item;
  EXPECT_EQ(tree.GetCount(), 1);
  group->Release();
  group_item.RemoveFromTree();
  EXPECT_EQ(tree.GetCount(), 0);
  // The tree is a local of this test, so the pointer handed over at the start is taken back before
  // it goes out of scope.
  SetNavigatorTreeControl(nullptr);
}

// The tree is root { A { Wheel }, wheel { Axle } }. Depth first this gives A, Wheel, wheel, Axle,
// so a search for "WHEEL" meets the grandchild a1 before the root's own child b.
TEST_F(ObjectBase, SearchesAreDepthFirstAndIgnoreCase) {
  auto* root = new TestObject(nullptr, nullptr, "root");
  auto* a = new TestObject(nullptr, root, "A", "id-a");
  auto* a1 = new TestObject(nullptr, a, "Wheel", "id-a1");
  auto* b = new TestObject(nullptr, root, "wheel", "id-b");
  auto* b1 = new TestObject(nullptr, b, "Axle", "ID-B1");
  EXPECT_EQ(root->FindObjectByName("WHEEL"), a1) << "the grandchild comes before the sibling";
  EXPECT_EQ(root->FindObjectByName("axle"), b1);
  EXPECT_EQ(root->FindObjectById("id-b1"), b1);
  EXPECT_EQ(root->FindObjectByName("root"), nullptr) << "only descendants";
  EXPECT_EQ(a1->FindObjectByName("x"), nullptr) << "no child list";
  // Uniqueness is asked of the descendants alone: a1 is itself called "Wheel" and b "wheel", yet
  // neither is below a1, so the name counts as unique there.
  EXPECT_TRUE(a1->IsNameUnique("Wheel"));
  EXPECT_FALSE(root->IsNameUnique("AXLE"));
  // Starts with an entry in the vector to show that CollectDescendants replaces the contents: root
  // is not in the result.
  std::vector<VhCKinetraAbstractNavigatorObject*> all{root};
  root->CollectDescendants(all);
  EXPECT_EQ(all, (std::vector<VhCKinetraAbstractNavigatorObject*>{a, a1, b, b1}));
  EXPECT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(a->GetParent(), root);
  root->Release();
  EXPECT_EQ(TestObject::Living(), 0) << "the parent releases its children";
}

TEST_F(ObjectBase, NameSearchesFollowRenamesRemovalsAndDeeperTrees) {
  // A flat collection answers from its index of names: every change of a child's name, of the
  // list and of the tree's depth must reach it.
  auto* root = new TestObject(nullptr, nullptr, "root");
  auto* cam = new TestObject(nullptr, root, "Cam", "id-cam");
  auto* other = new TestObject(nullptr, root, "cam", "id-other");
  auto* car = new TestObject(nullptr, root, "Car", "id-car");
  EXPECT_EQ(root->FindObjectByName("CAM"), cam) << "the first of the name in list order";
  cam->SetName("Front");
  EXPECT_EQ(root->FindObjectByName("cam"), other);
  EXPECT_EQ(root->FindObjectByName("front"), cam);
  // A rename through the host model ("name" changed) moves the entry as well.
  scenorama::access::SetAttributeValue(other->GetModelObject().Get(), "name",
                                       kt::com::Variant(std::string("Rear")));
  EXPECT_EQ(other->GetName(), "Rear");
  EXPECT_TRUE(root->IsNameUnique("cam"));
  EXPECT_EQ(root->FindObjectByName("REAR"), other);
  // Back to an earlier name: the list order decides, not the order of the renames.
  other->SetName("Front");
  EXPECT_EQ(root->FindObjectByName("front"), cam);
  // The list has the only reference to cam, so this destroys it; the index must drop the entry and
  // fall back to `other`, the next child called "Front".
  root->RemoveChild(cam);
  EXPECT_EQ(root->FindObjectByName("front"), other);
  // A child with children of its own: the search walks depth first again (the root's own
  // children do not have the name).
  other->SetName("Rear");
  // The wheel ends the flat case: root's children are now Rear and Car, and "front" can only be
  // found one level down, under Car.
  auto* wheel = new TestObject(nullptr, car, "Front", "id-wheel");
  EXPECT_EQ(root->FindObjectByName("front"), wheel);
  EXPECT_FALSE(root->IsNameUnique("FRONT"));
  car->RemoveChild(wheel);
  EXPECT_EQ(root->FindObjectByName("front"), nullptr) << "flat again";
  EXPECT_EQ(root->FindObjectByName("rear"), other);
  root->Release();
  EXPECT_EQ(TestObject::Living(), 0);
}

TEST_F(ObjectBase, LookupByIdFollowsTheChildListsThroughMovesRebindsAndDuplicates) {
  auto* root = new TestObject(nullptr, nullptr, "root", "id-root");
  auto* other = new TestObject(nullptr, nullptr, "other", "id-other");
  auto* a = new TestObject(nullptr, root, "A", "id-a");
  auto* a1 = new TestObject(nullptr, a, "A1", "id-x");
  auto* b = new TestObject(nullptr, root, "B", "ID-X");  // the same id in another case
  auto* c = new TestObject(nullptr, other, "C", "id-c");
  // Several descendants with one id: the first in depth-first order.
  EXPECT_EQ(root->FindObjectById("Id-X"), a1);
  EXPECT_EQ(a->FindObjectById("id-x"), a1);
  EXPECT_EQ(root->FindObjectById("id-root"), nullptr) << "only descendants";
  EXPECT_EQ(root->FindObjectById("id-c"), nullptr) << "another tree";
  EXPECT_EQ(other->FindObjectById("ID-C"), c);
  // A move between lists is followed at once; so is an entry kept in two lists.
  c->AddRef();
  // The AddRef above keeps c alive between the two lists; without it, leaving the first list would
  // destroy it before b could take it.
  other->RemoveChild(c);
  EXPECT_EQ(other->FindObjectById("id-c"), nullptr);
  b->AddChild(c);
  c->Release();
  EXPECT_EQ(root->FindObjectById("id-c"), c);
  // From here c has an entry below root, through b, and one below other. Removing it from other
  // must leave the entry under b in place, which the lookup of "ID-STORED" from root relies on.
  other->AddChild(c);
  EXPECT_EQ(other->FindObjectById("id-c"), c);
  EXPECT_EQ(root->FindObjectById("id-c"), c);
  other->RemoveChild(c);
  // A new id replaces the old one in the lookup.
  scenorama::access::AddObject(
      Model(), "id-stored",
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 6)).Get());
  // The stored object was added to the model under this id just before, so the rebind can find it
  // there. The object's id changes with it, and the lookup must forget "id-c" as well as learn the
  // new one.
  c->RebindModelObject("id-stored");
  EXPECT_EQ(root->FindObjectById("id-c"), nullptr);
  EXPECT_EQ(root->FindObjectById("ID-STORED"), c);
  // A destroyed parent's children are no one's descendants any more.
  c->AddRef();
  // Destroys b, which lets go of c; only the reference taken above remains, hence the count of 1.
  // The id "id-x" was shared by a1 and b, and a1 must still answer to it.
  root->RemoveChild(b);
  EXPECT_EQ(root->FindObjectById("id-stored"), nullptr);
  EXPECT_EQ(root->FindObjectById("id-x"), a1);
  EXPECT_EQ(c->GetReferenceCount(), 1u);
  c->Release();
  root->Release();
  other->Release();
  EXPECT_EQ(TestObject::Living(), 0);
}

// An object whose id may be replaced directly.
class RenamableObject : public TestObject {
 public:
  RenamableObject(VhCKinetraAbstractNavigatorObject* parent, const std::string& id)
      : TestObject(nullptr, parent, id, id, VhESceneObjectType::StaticBody, false) {}
  using VhCKinetraAbstractNavigatorObject::SetInternalId;
};

// The lookup's answer computed from the child lists alone: the first descendant in depth-first
// order whose id equals `id` without regard to case.
VhCKinetraAbstractNavigatorObject* WalkForId(const VhCKinetraAbstractNavigatorObject& object,
                                             const std::string& id) {
  std::vector<VhCKinetraAbstractNavigatorObject*> all;
  object.CollectDescendants(all);
  for (auto* candidate : all) {
    if (kt::EqualsIgnoreCase(candidate->GetId(), id)) return candidate;
  }
  return nullptr;
}

// Compares FindObjectById with the plain walk of WalkForId while two trees grow, shrink, get new
// ids and share entries. The numbers come from a fixed seed, so a mismatch appears again on the
// next run.
TEST_F(ObjectBase, LookupByIdAgreesWithTheChildListsThroughGrowthRemovalsRenamesAndMoves) {
  auto* root = new TestObject(nullptr, nullptr, "root", "", VhESceneObjectType::StaticBody, false);
  auto* other = new TestObject(nullptr, nullptr, "other", "", VhESceneObjectType::StaticBody, false);
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t range) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on each platform. The
    // low 8 bits are dropped because they repeat after short periods in such a generator. `range`
    // must not be 0, as it is a divisor.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  std::vector<std::string> ids;  // every id ever given, in some case
  // For k = 6 the remainder is 6, so the object takes one of the ids of objects 0 to 5, such as
  // "OBJ3" beside "Obj3"; k = 7 gives "Obj7" again. Ids are not taken out of the list when their
  // objects die, so lookups that must find nothing are tested too.
  const auto new_id = [&](int k) {
    // Every 7th object takes an id already given, in upper case: several objects share it.
    std::string id = (k % 7 == 6 && !ids.empty()) ? kt::ToUpper(ids[next(ids.size())])
                                                   : "Obj" + std::to_string(k);
    ids.push_back(id);
    return id;
  };
  // Lists the descendants of both roots but not the roots themselves. The result holds raw
  // pointers and goes stale with the next removal, so callers collect it again for each step. An
  // object with entries in both trees appears twice.
  const auto living = [&] {
    std::vector<VhCKinetraAbstractNavigatorObject*> all;
    std::vector<VhCKinetraAbstractNavigatorObject*> more;
    root->CollectDescendants(all);
    other->CollectDescendants(more);
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const auto add = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      auto all = living();
      // About one object in three goes directly under one of the two roots, the others under a
      // random earlier object, which gives trees of uneven depth. The empty check comes first
      // because next(0) would divide by zero.
      VhCKinetraAbstractNavigatorObject* parent =
          all.empty() || next(3) == 0 ? (next(2) == 0 ? root : other) : all[next(all.size())];
      new RenamableObject(parent, new_id(k));
    }
  };
  // Searches from both roots and from each ninth descendant, for each id as given and in lower
  // case. With 700 objects that is 2 + 78 starting points and 700 ids in two spellings, or 112,000
  // lookups; mismatches are counted to report one failure per phase instead of thousands.
  const auto expect_agreement = [&](const char* phase) {
    auto all = living();
    std::vector<const VhCKinetraAbstractNavigatorObject*> searched{root, other};
    for (std::size_t i = 0; i < all.size(); i += 9) searched.push_back(all[i]);
    int mismatches = 0;
    for (const auto* object : searched) {
      for (const std::string& id : ids) {
        for (const std::string& asked : {id, kt::ToLower(id)}) {
          if (object->FindObjectById(asked) != WalkForId(*object, asked)) ++mismatches;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << phase;
  };

  add(0, 700);
  expect_agreement("after the adds");
  // Removals (each destroys the object and its descendants) and renames, interleaved.
  for (int step = 0; step < 300; ++step) {
    auto all = living();
    if (all.empty()) break;
    auto* object = all[next(all.size())];
    if (step % 3 == 2) {
      // The cast holds because living() leaves out the two roots, which are plain TestObjects, and
      // `add` makes nothing but RenamableObjects. Numbers from 1000 up stay clear of the first
      // 700, so a new "Obj" id is not an old one by accident.
      static_cast<RenamableObject*>(object)->SetInternalId(new_id(1000 + step));
    } else {
      object->RemoveFromParent();
    }
  }
  expect_agreement("after removals and renames");
  // Moves between the two trees, and entries kept in both.
  for (int step = 0; step < 100; ++step) {
    auto all = living();
    auto* object = all[next(all.size())];
    // An object can stand in a list and still have no parent, since leaving one list clears the
    // parent while an entry in the other remains. There is no parent list to move it from, so the
    // step is skipped.
    if (object->GetParent() == nullptr) continue;
    if (step % 2 == 0) {
      // Holds the object over the gap between the two lists, where the old list may have had the
      // last reference. The target is one of the roots and not another descendant, so a move
      // cannot close a cycle.
      object->AddRef();
      object->RemoveFromParent();
      (next(2) == 0 ? root : other)->AddChild(object);
      object->Release();
    } else if (object->GetParent() != other) {
      other->AddChild(object);
    }
  }
  expect_agreement("after moves");
  // Emptying the trees and filling them again reuses the index's memory.
  root->Release();
  other->Release();
  EXPECT_EQ(TestObject::Living(), 0);
  // The lambdas capture root and other by reference, so living(), add() and expect_agreement()
  // work on the new trees. The ids of the destroyed objects are still in `ids` and are asked for
  // again.
  root = new TestObject(nullptr, nullptr, "root", "", VhESceneObjectType::StaticBody, false);
  other = new TestObject(nullptr, nullptr, "other", "", VhESceneObjectType::StaticBody, false);
  add(2000, 2300);
  expect_agreement("after the trees were filled again");
  root->Release();
  other->Release();
  EXPECT_EQ(TestObject::Living(), 0);
}

TEST_F(ObjectBase, ChildReferencesFollowTheChildList) {
  auto* parent = new TestObject(nullptr, nullptr, "P");
  auto* child = new TestObject(nullptr, parent, "C");
  EXPECT_EQ(child->GetReferenceCount(), 1u) << "the list holds the only reference";
  parent->AddChild(nullptr);
  parent->AddChild(child);  // a second entry of the same child
  EXPECT_EQ(child->GetReferenceCount(), 2u);
  child->AddRef();  // someone else holds it
  // The count stands at 3, two entries and the outside reference. One call removes both entries,
  // which leaves 1, and clears the child's parent.
  parent->RemoveChild(child);
  EXPECT_EQ(TestObject::Living(), 2) << "both entries went, the outside reference keeps it";
  EXPECT_EQ(parent->GetChildCount(), 0);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetReferenceCount(), 1u);
  parent->AddChild(child);
  // Sets the parent that RemoveChild cleared, so that RemoveFromParent below has a list to leave.
  // The Release in between gives up the outside reference and makes the list the last holder.
  child->SetParent(parent);
  child->Release();
  child->RemoveFromParent();
  EXPECT_EQ(TestObject::Living(), 1) << "removing the last holder destroys the child";
  parent->RemoveChild(child);  // no longer in the list: nothing happens
  parent->Release();
  EXPECT_EQ(TestObject::Living(), 0);
}

TEST_F(ObjectBase, RemovingAllChildrenAtOnceLeavesWhatRemovingEachLeaves) {
  auto* top = new TestObject(nullptr, nullptr, "top", "id-top");
  auto* root = new TestObject(nullptr, top, "root", "id-root");
  auto* other = new TestObject(nullptr, nullptr, "other", "id-other");
  auto* a = new TestObject(nullptr, root, "A", "id-a");
  new TestObject(nullptr, a, "A1", "id-a1");
  auto* b = new TestObject(nullptr, root, "B", "id-b");
  auto* c = new TestObject(nullptr, root, "C", "id-c");
  root->AddChild(c);  // a second entry of it
  other->AddChild(c);
  b->AddRef();  // someone else holds it
  // Seven objects live before this call. B goes from 2 references to 1, and C from 3 to 1, its two
  // entries here against the one in other's list; A has no holder but the list and takes A1 with
  // it.
  root->RemoveAllChildren();
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(TestObject::Living(), 5) << "A and A1 went; B is held outside, C by the other list";
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(b->GetReferenceCount(), 1u);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(c->GetReferenceCount(), 1u) << "both entries of the list released it";
  EXPECT_EQ(other->FindObjectById("id-c"), c);
  for (const char* id : {"id-a", "id-a1", "id-b", "id-c"}) {
    EXPECT_EQ(top->FindObjectById(id), nullptr) << id;
  }
  EXPECT_FALSE(scenorama::access::GetObject(Model(), "id-a1")) << "its object left the model";
  // The names' index starts again: a new child is found by its name, the old ones are not.
  auto* b2 = new TestObject(nullptr, root, "b", "id-b2");
  EXPECT_EQ(root->FindObjectByName("B"), b2);
  EXPECT_EQ(top->FindObjectByName("b"), b2);
  EXPECT_EQ(root->FindObjectByName("C"), nullptr);
  root->RemoveAllChildren();
  root->RemoveAllChildren();  // nothing left: nothing happens
  EXPECT_EQ(top->FindObjectByName("b"), nullptr);
  b->Release();
  top->Release();
  other->Release();
  EXPECT_EQ(TestObject::Living(), 0);
}

// Releases a body per case and looks whether its model object is still registered. It stays when
// the type is MovableBody and "is_grouped" is "1"; a "0", a missing attribute or another type lets
// it go.
TEST_F(ObjectBase, DestructionKeepsOnlyGroupedMovableBodies) {
  struct Case {
    VhESceneObjectType type;
    const char* is_grouped;  // null: no attribute
    bool stays;
  } cases[] = {
      {VhESceneObjectType::MovableBody, "1", true},
      {VhESceneObjectType::MovableBody, "0", false},
      {VhESceneObjectType::MovableBody, nullptr, false},
      {VhESceneObjectType::StaticBody, "1", false},
  };
  for (const Case& c : cases) {
    auto* object = new TestObject(nullptr, nullptr, "Body", "", c.type);
    // Copies the id while the object exists; after the Release it is the sole way to ask the model
    // for what stayed behind.
    const std::string id = object->GetId();
    if (c.is_grouped != nullptr) {
      scenorama::access::AddAttribute(object->GetModelObject().Get(), "is_grouped", c.is_grouped,
                                      "int");
    }
    object->Release();
    EXPECT_EQ(static_cast<bool>(scenorama::access::GetObject(Model(), id)), c.stays)
        << static_cast<int>(c.type) << " " << (c.is_grouped ? c.is_grouped : "missing");
    // Clears away the model object that the first case leaves, so that no case hands anything on
    // to the next.
    scenorama::access::RemoveObject(Model(), id);
  }
}

TEST_F(ObjectBase, CloneCopiesOnlyTheAttributesTheTypeHas) {
  auto* object = new TestObject(nullptr, nullptr, "Crane", "", VhESceneObjectType::StaticBody);
  IModelObject* own = object->GetModelObject().Get();
  scenorama::access::SetAttributeValue(own, "file_path",
                                       kt::com::Variant(std::string("crane.dae")));
  // Added to this one object and not part of its type, so the clone must lack it, while
  // "file_path" and "name" are carried over with their values.
  scenorama::access::AddAttribute(own, "extra", "7", "int");
  auto clone = object->CloneModelObject();
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.Get(), own);
  EXPECT_EQ(scenorama::access::GetObjectType(clone.Get()), 6);
  EXPECT_EQ(ValueText(clone.Get(), "file_path"), "crane.dae");
  EXPECT_EQ(ValueText(clone.Get(), "name"), "Crane");
  EXPECT_EQ(ValueText(clone.Get(), "extra"), "<missing>");
  EXPECT_EQ(ModelIds(), (Ids{object->GetId()})) << "the clone is not registered";
  object->Release();
}

TEST_F(ObjectBase, CopyCreatesMissingAttributesAppliesThemAndRegisters) {
  auto stored =
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 6));
  scenorama::access::SetAttributeValue(stored.Get(), "internal_id",
                                       kt::com::Variant(std::string("s1")));
  scenorama::access::SetAttributeValue(stored.Get(), "name",
                                       kt::com::Variant(std::string("Stored")));
  scenorama::access::AddAttribute(stored.Get(), "dye_color", "1 2 3", "intTupel3");
  auto* object = new TestObject(nullptr, nullptr, "Fresh");
  // Drops the changes noted so far, so that "dye_color" found below must come from the copy.
  object->changes.clear();
  object->CopyModelAttributes(stored.Get());
  IModelObject* own = object->GetModelObject().Get();
  EXPECT_EQ(ValueText(own, "dye_color"), "1 2 3");
  EXPECT_EQ(scenorama::access::GetTypeName(scenorama::access::GetAttribute(own, "dye_color").Get()),
            "intTupel3");
  EXPECT_EQ(ValueText(own, "internal_id"), "s1") << "every attribute is copied";
  EXPECT_EQ(object->GetName(), "Stored");
  EXPECT_NE(std::find(object->changes.begin(), object->changes.end(), "dye_color"),
            object->changes.end());
  EXPECT_EQ(scenorama::access::GetObject(Model(), object->GetId()).Get(), own)
      << "registered under the object's own id";
  for (IModelObject* source : {static_cast<IModelObject*>(nullptr)}) {
    try {
      // A null source has to throw; ADD_FAILURE is reached only if the call returns.
      object->CopyModelAttributes(source);
      ADD_FAILURE();
    } catch (const kt::com::ComError& error) {
      EXPECT_EQ(error.hr(), E_POINTER);
    }
  }
  object->Release();
}

TEST_F(ObjectBase, RebindTakesTheStoredObjectAndItsEvents) {
  auto stored =
      scenorama::access::CreateObject(Model(), scenorama::access::NewObjectId(Model(), 6));
  scenorama::access::SetAttributeValue(stored.Get(), "internal_id",
                                       kt::com::Variant(std::string("s1")));
  scenorama::access::SetAttributeValue(stored.Get(), "file_path",
                                       kt::com::Variant(std::string("models/crane.dae")));
  scenorama::access::AddObject(Model(), "s1", stored.Get());
  auto* object = new TestObject(nullptr, nullptr, "Fresh");
  const std::string old_id = object->GetId();
  // Keeps the old model object alive after the rebind, so that a write to it can show that its
  // events no longer arrive.
  auto old_object = object->GetModelObject();
  object->RebindModelObject("s1");
  EXPECT_EQ(object->GetId(), "s1");
  EXPECT_EQ(object->GetModelObject().Get(), stored.Get());
  EXPECT_EQ(ModelIds(), (Ids{"s1"})) << "the fresh object left the model";
  EXPECT_EQ(ValueText(stored.Get(), "file_path"), "models/crane.dae");
  object->changes.clear();
  scenorama::access::SetAttributeValue(old_object.Get(), "name",
                                       kt::com::Variant(std::string("x")));
  scenorama::access::SetAttributeValue(stored.Get(), "name",
                                       kt::com::Variant(std::string("Rebound")));
  // Both writes change "name", so a subscription left on the old object would show as a second
  // entry.
  EXPECT_EQ(object->changes, (Ids{"name"})) << "only the new object's events arrive";
  EXPECT_EQ(object->GetName(), "Rebound");
  // Detaching also takes the stored object out of the model, and the scene object can still be
  // released afterwards without one.
  object->DetachModelObject();
  EXPECT_FALSE(object->GetModelObject());
  EXPECT_TRUE(ModelIds().empty());
  object->Release();
}

}  // namespace
}  // namespace scenorama::scene::testing
