// The scene generator: the component's automation class through which scripts and host tools
// build scenes programmatically. It inserts models at given coordinates, adds bodies under ids of
// the caller's choosing (optionally marked "generated"), deletes them, moves them in the object
// hierarchy of their collection, reloads or replaces their geometry and answers lookups by name,
// by kind, by the "generated" mark and of a body's dimensions.
//
// The generator keeps no state: it works on the scene of the open scene document (the
// application's, or the one of an installed document source) and everything it creates belongs
// to that scene and persists through the host's attribute model like any body.
//
// Failures that a caller must see (a taken id, a hierarchy loop, a model that cannot be read, a
// wrong array type, a null output) answer an HRESULT with error info; an unknown id, or a missing
// document or scene, answers S_OK with empty results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kt/com/connection.h"
#include "kt/com/error.h"
#include "kt/com/guid.h"
#include "kt/com/object.h"
#include "kt/com/variant.h"

class VhC3DBody;
class VhCKinetraAbstractNavigatorObject;
class VhCScene3D;
class VhCScenoramaDocument;

// The generator's dual interface of the component's type library ScenoramaLib, DISPIDs 1 to 15
// in this order. Parameter names are the type library's (SceneGeneratorTypeInfo).
struct IVisualization_SceneGenerator : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{7C4194C6-13A3-4457-914C-E5AC97ED3522}");
  using BaseInterface = IDispatch;

  virtual HRESULT GetCurrentScenename(BSTR* sceneName) = 0;
  virtual HRESULT CreateNewScene(const BSTR& newSceneName) = 0;
  virtual HRESULT InsertObject(float x, float y, float z, const BSTR& fileName,
                               std::int32_t objectType, BSTR* objectId) = 0;
  virtual HRESULT ReloadObject(const BSTR& objectId) = 0;
  virtual HRESULT DeleteObject(const BSTR& obectId) = 0;
  virtual HRESULT AddObjectToScene(const BSTR& objectId, const BSTR& modelFile,
                                   const SAFEARRAY* position, const SAFEARRAY* rotation,
                                   std::int32_t isMovable) = 0;
  virtual HRESULT CheckObjectCollision(const SAFEARRAY* position, const SAFEARRAY* rotation,
                                       const BSTR& modelFile, float* zCoord,
                                       std::int32_t* result) = 0;
  virtual HRESULT DeleteGeneratedObject(const BSTR& obectId) = 0;
  virtual HRESULT AddGeneratedObjectToScene(const BSTR& objectId, const BSTR& modelFile,
                                            const SAFEARRAY* position, const SAFEARRAY* rotation,
                                            std::int32_t isMovable) = 0;
  virtual HRESULT ReplaceGeometry(const BSTR& objectId, const BSTR& fileName) = 0;
  virtual HRESULT GetObjectIdByName(const BSTR& obectName, BSTR* objectId) = 0;
  virtual HRESULT GetGeneratedObjects(SAFEARRAY* saObjects) = 0;
  virtual HRESULT SetObjectParent(const BSTR& childId, const BSTR& parentId,
                                  std::int32_t isMovable) = 0;
  virtual HRESULT GetObjectsByType(std::int32_t isMovable, SAFEARRAY* saObjects) = 0;
  virtual HRESULT GetObjectDimension(const BSTR& objectId, SAFEARRAY* minDim, SAFEARRAY* maxDim,
                                     SAFEARRAY* centerPos) = 0;
};

// Coclass Visualization_SceneGenerator ("Visualization_SceneGenerator Class").
inline constexpr CLSID CLSID_Visualization_SceneGenerator =
    kt::com::MakeGuid("{84F39763-91E2-46F7-8D02-9410066891D7}");

// One method of the interface as the type library describes it.
struct VhTGeneratorMethodInfo {
  const char* name;
  DISPID id;
  // Every parameter in declaration order, as spelled in the type library.
  std::vector<std::string> parameters;
  // How many of them are [out] parameters (always the last ones).
  std::size_t outCount;
  const char* help;
};
// The 15 methods in vtable (= DISPID) order.
const std::vector<VhTGeneratorMethodInfo>& SceneGeneratorTypeInfo();

// The document the generator works on: the application's open scene document unless a source is
// installed (programs and tests that run a scene without the component's start-up). An empty
// function restores the default.
void SetSceneGeneratorDocumentSource(std::function<VhCScenoramaDocument*()> source);

// Called with a body just before the generator takes it out of the scene (DeleteObject,
// DeleteGeneratedObject): the scene editor drops its dragger and selection entry of the body and
// of its parts. Null: nothing to tell.
void SetSceneGeneratorRemovalListener(std::function<void(VhC3DBody*)> listener);
bool IsSceneGeneratorRemovalListenerInstalled();

// The object lookup of the editor and the generator: the scene's static bodies, then its main
// movable-body group, then the clone bodies of every track (each by internal id, depth first,
// without regard to case). Null when nothing matches or the scene lacks a collection.
VhCKinetraAbstractNavigatorObject* FindSceneObjectById(VhCScene3D* scene, const std::string& id);

class VHIVisualization_SceneGeneratorImpl final
    : public kt::com::Object<VHIVisualization_SceneGeneratorImpl, IVisualization_SceneGenerator,
                             ISupportErrorInfo, IConnectionPointContainer> {
 public:
  HRESULT GetCurrentScenename(BSTR* sceneName) override;
  HRESULT CreateNewScene(const BSTR& newSceneName) override;
  HRESULT InsertObject(float x, float y, float z, const BSTR& fileName, std::int32_t objectType,
                       BSTR* objectId) override;
  HRESULT ReloadObject(const BSTR& objectId) override;
  HRESULT DeleteObject(const BSTR& obectId) override;
  HRESULT AddObjectToScene(const BSTR& objectId, const BSTR& modelFile, const SAFEARRAY* position,
                           const SAFEARRAY* rotation, std::int32_t isMovable) override;
  HRESULT CheckObjectCollision(const SAFEARRAY* position, const SAFEARRAY* rotation,
                               const BSTR& modelFile, float* zCoord, std::int32_t* result) override;
  HRESULT DeleteGeneratedObject(const BSTR& obectId) override;
  HRESULT AddGeneratedObjectToScene(const BSTR& objectId, const BSTR& modelFile,
                                    const SAFEARRAY* position, const SAFEARRAY* rotation,
                                    std::int32_t isMovable) override;
  HRESULT ReplaceGeometry(const BSTR& objectId, const BSTR& fileName) override;
  HRESULT GetObjectIdByName(const BSTR& obectName, BSTR* objectId) override;
  HRESULT GetGeneratedObjects(SAFEARRAY* saObjects) override;
  HRESULT SetObjectParent(const BSTR& childId, const BSTR& parentId,
                          std::int32_t isMovable) override;
  HRESULT GetObjectsByType(std::int32_t isMovable, SAFEARRAY* saObjects) override;
  HRESULT GetObjectDimension(const BSTR& objectId, SAFEARRAY* minDim, SAFEARRAY* maxDim,
                             SAFEARRAY* centerPos) override;

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IVisualization_SceneGenerator::kIid ? S_OK : S_FALSE;
  }
  // The generator has no outgoing interface.
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

  // Late-bound calls: arguments are the [in] parameters in order; the result is the one [out]
  // parameter, or, for a method with several, a VT_VARIANT array of them in parameter order.
  // GetObjectsByType takes its [in, out] array as its second argument and answers it filled.
  static const kt::com::DispatchTable<VHIVisualization_SceneGeneratorImpl>& DispatchMembers();

 private:
  HRESULT AddBody(const std::string& id, const std::string& model_file, const SAFEARRAY* position,
                  const SAFEARRAY* rotation, std::int32_t is_movable, bool generated);
  HRESULT RemoveBody(const std::string& id);
};
