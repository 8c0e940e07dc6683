// The one owning reference of the backend: each owner drops exactly the reference it holds,
// once, whichever way it was handed on. Counted on a plain GObject: a reference dropped
// twice finalizes it early (and AddressSanitizer reports the use after), one never dropped
// keeps it alive past the end of the case.
#include "toolkit/owned.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace halvora::shell::gtk {
namespace {

guint references(GObject* object) { return g_atomic_int_get(&object->ref_count); }

// A new object, and a weak reference that says when it has gone.
struct Watched {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GWeakRef weak;
  Watched() { g_weak_ref_init(&weak, object); }
  ~Watched() { g_weak_ref_clear(&weak); }
  bool gone() {
    gpointer alive = g_weak_ref_get(&weak);
    if (alive != nullptr) g_object_unref(alive);
    return alive == nullptr;
  }
};

TEST(Owned, TakesOverANewReferenceAndAddsOneToABorrowedObject) {
  Watched w;
  {
    Owned<GObject> adopted(w.object);  // the creation's reference
    EXPECT_EQ(references(w.object), 1u);
    {
      Owned<GObject> borrowed = Owned<GObject>::ref(w.object);
      EXPECT_EQ(references(w.object), 2u);
    }
    EXPECT_EQ(references(w.object), 1u);
  }
  EXPECT_TRUE(w.gone());
}

TEST(Owned, CopiesAddAReferenceAndMovesHandTheirsOver) {
  Watched w;
  {
    Owned<GObject> first(w.object);
    Owned<GObject> copy = first;
    EXPECT_EQ(references(w.object), 2u);
    Owned<GObject> moved = std::move(copy);
    EXPECT_EQ(references(w.object), 2u);
    EXPECT_FALSE(copy);  // a moved-from owner holds nothing
    std::vector<Owned<GObject>> kept;
    kept.push_back(std::move(moved));
    kept.push_back(first);
    kept.reserve(kept.capacity() + 8);  // regrowing moves them: no reference is added
    EXPECT_EQ(references(w.object), 3u);
    kept.clear();
    EXPECT_EQ(references(w.object), 1u);
  }
  EXPECT_TRUE(w.gone());
}

TEST(Owned, AssignmentDropsTheOldReferenceAndKeepsItselfWhenAssignedItself) {
  Watched old_one, new_one;
  Owned<GObject> owner(old_one.object);
  Owned<GObject> other(new_one.object);
  owner = other;
  EXPECT_TRUE(old_one.gone());
  EXPECT_EQ(references(new_one.object), 2u);
  Owned<GObject>& same = owner;
  owner = same;
  owner = std::move(same);
  EXPECT_EQ(owner.get(), new_one.object);
  EXPECT_EQ(references(new_one.object), 2u);
  other.reset();
  EXPECT_FALSE(other);
  EXPECT_EQ(references(new_one.object), 1u);
  owner = Owned<GObject>();
  EXPECT_TRUE(new_one.gone());
}

TEST(Owned, ReleaseHandsTheReferenceOnWithoutDroppingIt) {
  Watched w;
  Owned<GObject> owner(w.object);
  g_autoptr(GObject) scope = owner.release();
  EXPECT_FALSE(owner);
  EXPECT_EQ(scope, w.object);
  EXPECT_EQ(references(w.object), 1u);
  Owned<GObject> back(g_steal_pointer(&scope));
  EXPECT_EQ(references(w.object), 1u);
  back.reset();
  EXPECT_TRUE(w.gone());
}

TEST(Owned, EmptyOwnersHoldNothingAndDropNothing) {
  Owned<GObject> none;
  Owned<GObject> borrowed_none = Owned<GObject>::ref(nullptr);
  Owned<GObject> copy = none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(borrowed_none);
  EXPECT_FALSE(copy);
  EXPECT_EQ(none.release(), nullptr);
}

}  // namespace
}  // namespace halvora::shell::gtk
