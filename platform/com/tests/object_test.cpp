/*
 * Exercises the object base class and the smart pointer together, using small classes whose
 * reference counts can be read at each step. Dog covers interface queries, the construct and
 * release hooks and factory creation; Kennel covers an interface that lives in a member and
 * borrows its owner's count. The expected counts depend on the exact order of the statements, so a
 * pointer added to a test shifts the numbers after it.
 */
#include "kt/com/object.h"

#include <gtest/gtest.h>

#include "kt/com/ptr.h"

namespace {

using kt::com::ComPtr;

struct IAnimal : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1E0D9C8B-7A6F-4E5D-8C4B-3A2918070605}");
  virtual HRESULT Name(std::string* name) = 0;
};
// Dog lists IDog and IPet but not IAnimal; the BaseInterface alias is the declared link to the
// parent, which Dog must also answer for.
struct IDog : IAnimal {
  static constexpr IID kIid = kt::com::MakeGuid("{1E0D9C8B-7A6F-4E5D-8C4B-3A2918070606}");
  using BaseInterface = IAnimal;
  virtual HRESULT Bark(std::int32_t* times) = 0;
};
struct IPet : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1E0D9C8B-7A6F-4E5D-8C4B-3A2918070607}");
  virtual HRESULT GetOwner(std::string* owner) = 0;
};
// No class here implements this interface, so a query for it has to fail.
struct IUnused : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1E0D9C8B-7A6F-4E5D-8C4B-3A2918070608}");
};

// Every Dog adds to this counter when it dies, in whichever test, so a test that reads it sets it
// to zero first.
int g_final_released = 0;

class Dog final : public kt::com::Object<Dog, IDog, IPet> {
 public:
  explicit Dog(std::string owner = "Ann") : owner_(std::move(owner)) {}
  // Refuses one owner name so that a test can make creation fail after the constructor has already
  // run.
  HRESULT FinalConstruct() { return owner_ == "nobody" ? E_INVALIDARG : S_OK; }
  void FinalRelease() { ++g_final_released; }
  HRESULT Name(std::string* name) override {
    *name = "Rex";
    return S_OK;
  }
  HRESULT Bark(std::int32_t* times) override {
    *times = 2;
    return S_OK;
  }
  HRESULT GetOwner(std::string* owner) override {
    *owner = owner_;
    return S_OK;
  }

 private:
  std::string owner_;
};

TEST(Object, QueryInterfaceCoversListedAndBaseInterfaces) {
  ComPtr<Dog> dog = Dog::Create();
  ASSERT_TRUE(dog);
  EXPECT_EQ(dog->RefCount(), 1u);
  ComPtr<IAnimal> animal = dog.As<IAnimal>();
  ComPtr<IDog> as_dog = dog.As<IDog>();
  ComPtr<IPet> pet = dog.As<IPet>();
  ASSERT_TRUE(animal && as_dog && pet);
  // One reference each for dog, animal, as_dog and pet.
  EXPECT_EQ(dog->RefCount(), 4u);
  EXPECT_FALSE(dog.As<IUnused>());
  EXPECT_FALSE(dog.As<IDispatch>());
  std::string owner;
  pet->GetOwner(&owner);
  EXPECT_EQ(owner, "Ann");

  // Identity: every interface answers the same IUnknown.
  EXPECT_TRUE(kt::com::IsSameObject(animal.Get(), pet.Get()));
  EXPECT_TRUE(pet.IsEqualObject(as_dog.Get()));
  ComPtr<Dog> other = Dog::Create();
  // The temporary pointer from As lives until the end of the full expression, so the raw pointer
  // taken from it stays valid during the comparison.
  EXPECT_FALSE(pet.IsEqualObject(other.As<IPet>().Get()));

  void* raw = nullptr;
  EXPECT_EQ(dog->QueryInterface(IUnused::kIid, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(dog->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
}

TEST(Object, LifetimeHooksAndCounts) {
  g_final_released = 0;
  // Taken as a baseline, so the test does not depend on the count starting at zero.
  const std::uint32_t live_before = Dog::LiveCount();
  {
    ComPtr<Dog> dog = Dog::Create("Bob");
    EXPECT_EQ(Dog::LiveCount(), live_before + 1);
    ComPtr<IPet> pet;
    EXPECT_EQ(dog.As(&pet), S_OK);
    // The IPet pointer still holds a reference, so FinalRelease must wait until the block ends and
    // that pointer goes too.
    dog.Reset();
    EXPECT_EQ(g_final_released, 0);
  }
  EXPECT_EQ(g_final_released, 1);
  EXPECT_EQ(Dog::LiveCount(), live_before);

  ComPtr<Dog> failed;
  // The result of FinalConstruct comes back from Make, the pointer stays empty, and the half-made
  // object no longer counts as live.
  EXPECT_EQ(Dog::Make(&failed, std::string("nobody")), E_INVALIDARG);
  EXPECT_FALSE(failed);
  EXPECT_EQ(Dog::LiveCount(), live_before);
}

TEST(Object, InstantiateForFactories) {
  ComPtr<IPet> pet;
  // The first argument is the outer object for aggregation. Null asks for a plain object; the
  // non-null one below is refused even though Dog supports the interface asked for.
  EXPECT_EQ(Dog::Instantiate(nullptr, IPet::kIid, pet.PutVoid()), S_OK);
  ASSERT_TRUE(pet);
  ComPtr<IUnused> none;
  EXPECT_EQ(Dog::Instantiate(nullptr, IUnused::kIid, none.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(Dog::Instantiate(pet.Get(), IPet::kIid, none.PutVoid()), CLASS_E_NOAGGREGATION);
}

TEST(ComPtr, AttachDetachCopyAndCompare) {
  ComPtr<Dog> dog = Dog::Create();
  Dog* raw = dog.Get();
  {
    // Building from a raw pointer adds a reference, which makes two with the one held by dog.
    ComPtr<IDog> a(raw);
    EXPECT_EQ(raw->RefCount(), 2u);
    ComPtr<IDog> b = a;
    EXPECT_EQ(raw->RefCount(), 3u);
    EXPECT_TRUE(a == b);
    // Detach gives up the pointer without releasing it, so the count stays at 3 and the caller
    // owes one release. Attach takes that debt back without adding a reference.
    IDog* detached = b.Detach();
    EXPECT_FALSE(b);
    EXPECT_EQ(raw->RefCount(), 3u);
    b.Attach(detached);
    EXPECT_EQ(raw->RefCount(), 3u);
    ComPtr<IAnimal> base = a;  // implicit up-cast
    EXPECT_EQ(raw->RefCount(), 4u);
    IDog* copy = nullptr;
    EXPECT_EQ(a.CopyTo(&copy), S_OK);
    EXPECT_EQ(raw->RefCount(), 5u);
    // CopyTo put a counted reference into a plain pointer, which nothing releases by itself.
    // Without this call the count after the block would be 2 instead of 1.
    copy->Release();
  }
  EXPECT_EQ(raw->RefCount(), 1u);
  ComPtr<IPet> none;
  EXPECT_EQ(none.As<IDog>(), nullptr);
  ComPtr<IDog> queried;
  EXPECT_EQ(queried.QueryFrom(nullptr), E_POINTER);
  EXPECT_EQ(queried.QueryFrom(dog->GetUnknown()), S_OK);
  EXPECT_TRUE(queried);
}

// An interface implemented as a member of its owner (no own reference count).
struct ICallback : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{1E0D9C8B-7A6F-4E5D-8C4B-3A2918070609}");
  virtual HRESULT Ping() = 0;
};

class Kennel final : public kt::com::Object<Kennel, IPet> {
 public:
  class Callback final : public kt::com::Embedded<ICallback> {
   public:
    using Embedded::Embedded;
    HRESULT Ping() override {
      ++pings;
      return S_OK;
    }
    int pings = 0;
  };

  // The Object base is constructed before the members, so GetUnknown can be called here to tell
  // the callback who its owner is.
  Kennel() : callback_(GetUnknown()) {}
  HRESULT GetOwner(std::string* owner) override {
    *owner = "me";
    return S_OK;
  }
  ICallback* callback() { return &callback_; }

 protected:
  // Answers for the interface held in a member, which is not in the template's list. The AddRef on
  // the member is what counts the returned pointer against the owner; without it the caller's
  // Release would drop a reference it never had.
  HRESULT QueryOtherInterface(const IID& iid, void** out) override {
    if (iid == ICallback::kIid) {
      *out = static_cast<ICallback*>(&callback_);
      callback_.AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 private:
  Callback callback_;
};

TEST(Object, EmbeddedInterfacesShareTheOwnersCountAndIdentity) {
  ComPtr<Kennel> owner = Kennel::Create();
  ComPtr<ICallback> callback = owner.As<ICallback>();
  ASSERT_TRUE(callback);
  EXPECT_EQ(owner->RefCount(), 2u);
  callback->Ping();
  EXPECT_TRUE(kt::com::IsSameObject(callback.Get(), owner->GetUnknown()));
  ComPtr<IPet> pet = callback.As<IPet>();  // answered by the owner
  EXPECT_TRUE(pet);
  callback.Reset();
  pet.Reset();
  EXPECT_EQ(owner->RefCount(), 1u);

  // With no owner given, AddRef and Release both answer 1 and neither ends the object's life, so
  // it can sit on the stack.
  Kennel::Callback standalone;  // uncounted: lives as a C++ object
  EXPECT_EQ(standalone.AddRef(), 1u);
  EXPECT_EQ(standalone.Release(), 1u);
  void* unknown = nullptr;
  EXPECT_EQ(standalone.QueryInterface(IUnknown::kIid, &unknown), S_OK);
  // Kennel answered for IPet in the case above; without an owner there is nobody to pass the query
  // to.
  EXPECT_EQ(standalone.QueryInterface(IPet::kIid, &unknown), E_NOINTERFACE);
}

}  // namespace
