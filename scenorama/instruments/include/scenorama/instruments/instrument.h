// The base of every overlay instrument drawn in the 3-D views.
//
// An instrument is a scene object (a navigator object) that shows one value of the live
// simulation frame, either fixed on the screen or following a movable body. It holds what every
// kind shares: the kind and its caption, the signal, the current value with its type code, the
// placement (offset, placement position, size), the value range and its three colours, the
// number format, the instrument and background colours, the font size, the observer whose views
// show it, the attached body, its host model object (type 4) and one node set per 3-D view below
// the collection's overlay group.
//
// Positions and sizes are view units: the overlay's normalised coordinates, 0 to 1 across a
// view's width (x) and height (y), y up.
//
// The collection (instruments.h) creates and owns the instruments; the paint manager
// (paint_manager.h) places and shows them once per view and frame; the scene data receiver feeds
// them values (SetValue). The kinds derive from this class (the numeric kind here, the group and
// the scaled intermediates in instrument_group.h) and override the virtual operations below.
//
// Host model: a top-level instrument (its parent is the collection, or it has none) owns a model
// object of type 4 whose change events reach the collection, which hands them to SetProperty. A
// child of a group has no model object. A non-persistent instrument (the property dialog's
// working copy) makes its object but keeps it out of the model: it is never saved.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Vec2f>
#include <osg/Vec4f>
#include <osg/View>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <string>
#include <typeinfo>
#include <vector>

#include "feedcore/simulation_data.h"
#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/file_values.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene_ports.h"

namespace osgViewer {
class View;
}
class VhC3DObserver;
class VhCScene3D;
class VhCIniAccessObject;

using SimulationDataPoints::VhTInstrumentVariant;

// dynamic_cast<T*>(object), cheaper where the object's type is exactly T (the same type_info
// object): then a static conversion. Any other case, a derived type included, is left to
// dynamic_cast, so the result is always dynamic_cast's. For the per-frame casts of the kinds
// and their node sets, where the exact type is the rule.
template <typename T, typename From>
T* ExactOrDynamicCast(From* object) {
  if (object == nullptr) return nullptr;
  if (&typeid(*object) == &typeid(T)) return static_cast<T*>(object);
  return dynamic_cast<T*>(object);
}

// The per-frame inputs a value transform's matrix was last set from (the value's share or angle
// and the bar's orientation), compared bit for bit, so that a frame with the same inputs leaves
// the transform (and its bounds) alone. The layout the matrix also depends on is fixed for the
// life of the nodes, which clear these inputs when they are built or released.
class VhCTransformInputs {
 public:
  // True when `inputs` equal those remembered; otherwise remembers them and answers false.
  bool Unchanged(const std::array<std::uint32_t, 2>& inputs) {
    if (m_valid && inputs == m_inputs) return true;
    m_inputs = inputs;
    m_valid = true;
    return false;
  }
  // Forgets the inputs (the nodes were released): the next frame sets the matrix.
  void Clear() { m_valid = false; }

 private:
  bool m_valid = false;
  std::array<std::uint32_t, 2> m_inputs{};
};

// Writes a geometry's one overall colour (as SetOverallColour does) and remembers the geometry
// and the colour, so that a frame with the same colour for the same geometry touches neither
// the geometry nor its array. It holds a reference on the geometry, so that no other geometry
// made later can be taken for it. Only geometries whose colour no one else writes are given to
// it (the value geometries of the drawn kinds).
class VhCOverallColourWriter {
 public:
  void Write(osg::Geometry* geometry, const osg::Vec4f& colour);
  // Drops the geometry (the node set was released).
  void Clear() { m_geometry = nullptr; }

 private:
  osg::ref_ptr<osg::Geometry> m_geometry;
  osg::Vec4f m_colour;
};

// The root of one instrument's nodes in one view. All views draw the one overlay group below
// which every view's roots hang; a root is drawn only by its own view. A cull traversal goes
// below it only when the culling camera's view is the root's view (the slave cameras of the
// full-screen view have that view as well), as does any other traversal that starts at a camera
// of a view (picking); a traversal from no view's camera (bounds, the update) goes below it while
// its view lives. The view is held weakly: the roots of a view that is gone are drawn nowhere.
// The node mask still says whether the root is shown in its view (the paint manager sets it in
// that view's pass).
class VhCInstrumentViewRoot : public osg::MatrixTransform {
 public:
  VhCInstrumentViewRoot() = default;
  void SetView(osg::View* view) {
    if (m_view.get() != view) m_view = view;
  }
  // Null when the view is gone (or was never set).
  osg::View* GetView() const { return m_view.get(); }
  // Whether the visitor's traversal goes below the root (see above).
  bool IsTraversedBy(osg::NodeVisitor& nv) const;
  void accept(osg::NodeVisitor& nv) override {
    if (IsTraversedBy(nv)) osg::MatrixTransform::accept(nv);
  }

 protected:
  ~VhCInstrumentViewRoot() override = default;

 private:
  osg::observer_ptr<osg::View> m_view;
};

// The nodes of one instrument in one view. The root is a child of the overlay group, translated
// to the instrument's origin and drawn only in its view; below it the extent frame (shown while
// the instrument is highlighted) and the kind's geodes. Each kind derives its own map object with
// more nodes and extends ReleaseNodes.
class VhCInstrumentMapObject {
 public:
  VhCInstrumentMapObject();
  // Releases the nodes, then the references.
  virtual ~VhCInstrumentMapObject();
  VhCInstrumentMapObject(const VhCInstrumentMapObject&) = delete;
  VhCInstrumentMapObject& operator=(const VhCInstrumentMapObject&) = delete;
  // Drops the extent frame, removes the root from the overlay group (when both exist), then
  // drops the root and the overlay group.
  virtual void ReleaseNodes();
  // The view whose root this is (the root is drawn only there).
  void SetView(osgViewer::View* view);
  // Shows the root (in its view, which it takes).
  void ShowRoot(osgViewer::View* view);

  // Set by a kind when its nodes are complete; InvalidateViews clears it.
  bool m_built = false;
  osg::ref_ptr<VhCInstrumentViewRoot> m_root;
  osg::ref_ptr<osg::Geode> m_extentFrame;
  osg::ref_ptr<osg::Group> m_overlay;
  // The extent the nodes were built with (that of the extent frame).
  osg::Vec2f m_extent;
};

class VhCInstrument : public VhCKinetraAbstractNavigatorObject,
                      public scenorama::routing::ReceiverInstrument,
                      public scenorama::scene::SceneInstrument {
 public:
  // `parent`: the collection, a group instrument for a child, or null for a working copy.
  VhCInstrument(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                const std::string& name, bool show_in_navigator, bool persistent);
  ~VhCInstrument() override;

  // ---- Navigator object operations ----
  // Copies every attribute of the source except "internal_id" into the own object and applies
  // each through SetProperty; then registers the own object again (persistent instruments
  // only). E_POINTER (raised) for a null source.
  void CopyModelAttributes(IModelObject* source) override;
  // The property setter (instrument_properties.cpp).
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override {
    SetProperty(object_id, attribute_name, value);
  }

  // ---- Virtual operations of the instruments, in their fixed order ----
  virtual void AddChildInstrument(VhCInstrument* /*child*/) {}
  virtual void ShowInView(osgViewer::View* view);
  virtual void CopySettings(VhCInstrument* source);
  // 0 when the last base key was read; the ini service's code when it was missing; -1 without
  // an accessor.
  virtual HRESULT LoadIni(const std::string& section, VhCIniAccessObject* ini);
  // 0 when the last base key was written; -1 without an accessor or when not persistent.
  virtual HRESULT SaveIni(const std::string& section, VhCIniAccessObject* ini);
  virtual osg::Vec2f GetPosition() const { return m_position; }
  // Width and height in the view (the size in the base).
  virtual osg::Vec2f GetExtent(osgViewer::View* view);
  // Placement of a child inside its parent; (0, 0) in the base.
  virtual osg::Vec2f PlaceRelativeTo(osgViewer::View* view, const osg::Vec2f& parent_position,
                                     const osg::Vec2f& parent_extent,
                                     const osg::Vec2f& parent_size);
  // The base part that every kind runs after making its own nodes: extent frame, attach, and
  // the roots' translation (UpdatePosition).
  virtual void BuildViewNodes(osgViewer::View* view);
  // Per-frame update of one view's nodes; nothing in the base.
  virtual void UpdateView(osgViewer::View* /*view*/) {}
  virtual void AttachViewNodes(osgViewer::View* view);
  virtual void DetachAllViews();
  virtual void DetachViewNodes(osgViewer::View* view);
  virtual void InvalidateViews();
  virtual void HideAllViews();
  // Every view's root is translated to the instrument's origin (see the .cpp).
  virtual void UpdatePosition();
  virtual void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
  // False also hides every view's root.
  virtual void SetPlaced(bool placed);
  // Not placed, and the view's root hidden: the start of the paint manager's pass for the view
  // (the roots of the other views are drawn only in their views and are left as they are).
  virtual void Unplace(osgViewer::View* view);
  // Setters that compare and mark the scene modified on a change.
  virtual void SetSignalName(const std::string& name);
  virtual void SetUnit(const std::string& unit);
  // Stores and marks modified without comparing.
  virtual void SetLegacyStreamIndex(std::int32_t index);
  virtual void SetObserver(VhC3DObserver* observer);
  virtual void SetAttachedBody(VhC3DMovableBody* body);
  // Stores a changed position and updates the transforms; does not mark modified.
  virtual void SetPosition(float x, float y);
  virtual void SetOffset(float x, float y);
  virtual void SetWidth(float width);
  virtual void SetHeight(float height);
  virtual void SetRange(float minimum, float maximum);
  virtual void SetFormat(float predecimal, float decimals);
  virtual void SetRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                              const osg::Vec4f& over);
  // Plain stores (a group passes them on to its children).
  virtual void StoreSignalName(const std::string& name) { m_signalName = name; }
  virtual void StoreUnit(const std::string& unit) { m_unit = unit; }
  virtual void StoreLegacyStreamIndex(std::int32_t index) { m_legacyStreamIndex = index; }
  virtual void StoreObserver(VhC3DObserver* observer) { m_observer = observer; }
  virtual void StoreAttachedBody(VhC3DMovableBody* body) { m_attachedBody = body; }
  // Also runs UpdatePosition.
  virtual void StoreOffset(float x, float y);
  virtual void StoreWidth(float width) { m_size.x() = width; }
  virtual void StoreHeight(float height) { m_size.y() = height; }
  virtual void StoreRange(float minimum, float maximum) { m_range.set(minimum, maximum); }
  virtual void StoreFormat(float predecimal, float decimals) { m_format.set(predecimal, decimals); }
  virtual void StoreRangeColors(const osg::Vec4f& under, const osg::Vec4f& inside,
                                const osg::Vec4f& over);
  // Binds the instrument to the model object registered under the id (see the .cpp); the
  // internal id becomes the id in any case and is returned.
  virtual std::string RebindModelObject(const std::string& id);
  // A stored instrument built into its own model object takes the stored object's id: its own
  // object carries the id as "internal_id" and takes the stored object's place in the model, so
  // that the id survives every save.
  void TakeStoredId(const std::string& id);
  // Stores every setting the instrument holds into its own model object, without change events
  // (nothing without an object). Setters change the instrument only; this brings the object (what
  // a save writes, and what CopySettings reads) up to date, e.g. when the property dialog applies.
  virtual void StoreSettingsInModel();

  // ---- The property setter (instrument_properties.cpp) ----
  // Applies one attribute; every branch ends with InvalidateViews. The object id is not used.
  virtual void SetProperty(const std::string& object_id, const std::string& name,
                           const VARIANT& value);
  // A pair or a number of an attribute's value when it is one and finite; otherwise the user is
  // told (message 563, once per file while a file is read) and nothing is given.
  // A pair (two numbers, each in `range`), or a number.
  std::optional<osg::Vec2f> CheckedPair(
      const std::string& name, const VARIANT& value,
      scenorama::scene::VhEValueRange range = scenorama::scene::VhEValueRange::kAny);
  std::optional<float> CheckedNumber(const std::string& name, const VARIANT& value);
  // A pair whose first number lies below its second (a range).
  std::optional<osg::Vec2f> CheckedOrderedPair(const std::string& name, const VARIANT& value);
  // The integer and colour attributes of every instrument (kind, flags, font size, colours,
  // number format): true when `name` is one and its value is not taken (told, and the
  // instrument's own value written over it).
  bool RefusedInstrumentNumber(const std::string& name, const VARIANT& value);

  // The kind that the instrument's class draws (-1 for the intermediates): the collection
  // replaces an instrument whose kind was changed to another class's.
  virtual std::int32_t GetClassKind() const { return -1; }

  // ---- The kind's forms (the property dialog's two radio buttons, instrument_kinds.h) ----
  // The form shown, 0 (the first radio button) or 1; 0 for a kind without forms.
  virtual std::int32_t GetForm() const { return 0; }
  // Takes the form as the dialog's radio button does (a bar turned also swaps its size); a
  // kind without forms ignores it.
  virtual void SetForm(std::int32_t /*form*/) {}
  // Whether the height follows the width (the dialog's height edit is off and shows the width).
  virtual bool KeepsSquare() const { return false; }

  // ---- Accessors ----
  bool IsHighlighted() const { return m_highlighted; }
  bool GetShowInNavigator() const { return m_showInNavigator; }
  bool IsPersistent() const { return m_persistent; }
  bool IsPlaced() const { return m_placed; }
  bool IsVisible() const { return m_visible; }
  std::int32_t GetKind() const { return m_kind; }
  const std::string& GetKindCaption() const { return m_kindCaption; }
  std::int32_t GetLegacyStreamIndex() const override { return m_legacyStreamIndex; }
  const std::string& GetUnit() const { return m_unit; }
  std::string GetSignalName() const override { return m_signalName; }
  osg::Vec2f GetOffset() const { return m_offset; }
  osg::Vec2f GetSize() const { return m_size; }
  osg::Vec2f GetRange() const { return m_range; }
  osg::Vec2f GetFormat() const { return m_format; }
  void GetRangeColors(osg::Vec4f& under, osg::Vec4f& inside, osg::Vec4f& over) const;
  const osg::Vec4f& GetInstrumentColor() const { return m_instrumentColor; }
  std::uint32_t GetInstrumentColorRef() const { return m_instrumentColorRef; }
  bool IsBackgroundEnabled() const { return m_backgroundEnabled; }
  const osg::Vec4f& GetBackgroundColor() const { return m_backgroundColor; }
  std::uint32_t GetBackgroundColorRef() const { return m_backgroundColorRef; }
  const VhTInstrumentVariant& GetValueVariant() const { return m_value; }
  float GetMinTextWidth() const { return m_minTextWidth; }
  bool IsNew() const { return m_new; }
  std::int32_t GetFontSize() const { return m_fontSize; }
  VhC3DMovableBody* GetAttachedBody() override { return m_attachedBody; }
  VhC3DMovableBody* GetAttachedBodyConst() const { return m_attachedBody; }
  VhC3DObserver* GetObserver() const { return m_observer; }
  // The parent's kind captions; without a parent the list stays and 1 is returned.
  std::int32_t GetKindCaptions(std::vector<std::string>& captions) const;
  // The parent when it is an instrument (a group), else null.
  VhCInstrument* GetParentInstrument() const;
  // The remembered offsets of the attachment switch.
  osg::Vec2f GetRememberedFixedOffset() const { return m_fixedOffset; }
  osg::Vec2f GetRememberedAttachedOffset() const { return m_attachedOffset; }

  // ---- Setters that mark the scene modified when the value changes ----
  void SetVisible(bool visible);
  void SetKindCaption(const std::string& caption);
  void SetBackgroundEnabled(bool enabled);
  void SetInstrumentColor(std::int32_t r, std::int32_t g, std::int32_t b);
  void SetBackgroundColor(std::int32_t r, std::int32_t g, std::int32_t b);
  // SetName, then SetModified.
  void Rename(const std::string& name);

  // ---- Plain stores ----
  void StoreVisible(bool visible) { m_visible = visible; }
  void StoreBackgroundEnabled(bool enabled) { m_backgroundEnabled = enabled; }
  void StoreInstrumentColor(std::int32_t r, std::int32_t g, std::int32_t b);
  void StoreBackgroundColor(std::int32_t r, std::int32_t g, std::int32_t b);
  void StoreInstrumentColorF(const osg::Vec4f& colour);
  void StoreBackgroundColorF(const osg::Vec4f& colour);
  void StoreSize(float width, float height) { m_size.set(width, height); }
  void StoreMinTextWidth(float width) { m_minTextWidth = width; }
  void StoreIsNew(bool is_new) { m_new = is_new; }
  void StoreFontSize(std::int32_t size) { m_fontSize = size; }
  // Stores the display name and sets the tree item's text (no modified mark); the child
  // instruments take the name too.
  void SetName(const std::string& name);
  // Stores the kind; with a parent and a tree item the caption follows the parent's list.
  void SetKind(std::int32_t kind);
  // A different caption is stored and the kind follows its place in the parent's list.
  void StoreKindCaption(const std::string& caption);
  // Takes a reference on the overlay group and releases the previous one.
  void SetNode(osg::Group* group);
  osg::Group* GetNode() const { return m_overlay.get(); }

  // ---- Values ----
  // Stores the record unchanged (the receiver's entry, once per data step).
  void SetValue(const VhTInstrumentVariant& value) override {
    m_value = value;
    m_valueNumberKnown = false;
  }
  // The value as a double by its type code (unknown codes: 0.0).
  double GetValue() const;
  // "%*.*f" with the format's predecimal width and decimals, stripped of blanks.
  std::string GetValueText() const;
  bool IsUnderRange(double v) const { return static_cast<double>(m_range.x()) > v; }
  bool IsOverRange(double v) const { return static_cast<double>(m_range.y()) < v; }
  const osg::Vec4f& GetRangeColor(double v) const;
  // The unit of the signal among the active data point's instrument names (empty when none).
  std::string LookUpUnit() const;

  // ---- Views ----
  // The placement position from the attached body's projection into the view ((0, 0) without
  // body or view); clears the placed flag.
  void UpdateScreenPosition(osgViewer::View* view);
  // True for a child of a group; else whether the extent at the origin touches the view.
  bool IsInView(osgViewer::View* view);
  // The same for a given extent (that of the nodes built for a view).
  bool IsInView(const osg::Vec2f& extent) const;
  // The view's node set (null when none).
  VhCInstrumentMapObject* GetMapObject(osgViewer::View* view) const;
  std::size_t GetViewCount() const { return m_views.size(); }

  // ---- Attachment (the scene's deletion of a body) ----
  void AttachToBody(VhC3DBody* body) override;
  IModelObject* GetInstrumentModelObject() override { return ModelObject(); }

  // ---- Helpers of the kinds ----
  // The open scene of the instrument's document (null without).
  VhCScene3D* GetScene() const;
  // The navigator item (null when the instrument is not shown in the navigator).
  scenorama::instruments::InstrumentItemPort* GetInstrumentItem() const { return m_item.get(); }
  // Forgets the observer when it is the instrument's.
  void ForgetObserver(const VhC3DObserver* observer);

  // The format counts as the drawing uses them: truncated and clamped to 0-50.
  static std::int32_t ClampFormatCount(float count);

 protected:
  // The view's map object, made by `make` when missing; it takes the overlay group.
  template <typename MapObject>
  MapObject* EnsureMapObject(osgViewer::View* view);
  using ViewMap = std::map<osgViewer::View*, std::unique_ptr<VhCInstrumentMapObject>>;
  const ViewMap& Views() const { return m_views; }
  // The root translation of one view's map object.
  void TranslateRoot(VhCInstrumentMapObject& map, float x, float y);
  // Writes an attribute of the own model object, raising events (nothing without an object).
  void WriteAttribute(const std::string& name, const VARIANT& value);
  // Stores an attribute of the own model object without an event (nothing without an object).
  void StoreAttribute(const std::string& name, const VARIANT& value);
  // The same for an integer attribute that the type-4 schema lacks: it is added when missing.
  void StoreOwnIntAttribute(const std::string& name, std::int32_t value);
  // Removes every view's root from the overlay group and deletes the map objects.
  void ReleaseAllViews();
  // True while the instrument's own code writes its model object (no replacement may start).
  bool IsWritingOwnModel() const { return m_writingModel > 0; }
  friend class VhCInstruments;
  friend class ScopedModelWrite;

 private:
  void BindNewModelObject();
  // Gives every child instrument the instrument's display name.
  void NameChildInstruments();
  // The sink of the model object with the parent as receiver.
  void AdviseSink(IModelObject* object);
  // Registers the object under the internal id (persistent instruments only).
  void RegisterModelObject(IModelObject* object);

  bool m_highlighted = false;
  bool m_showInNavigator = false;
  bool m_persistent = true;
  bool m_visible = true;
  bool m_placed = false;
  std::int32_t m_kind = VhEInstrumentKind_Numeric;
  std::string m_kindCaption;
  std::int32_t m_legacyStreamIndex = 0;
  std::string m_unit;
  std::string m_signalName;
  osg::Vec2f m_position{0.0f, 0.0f};
  osg::Vec2f m_offset{0.4f, 0.4f};
  osg::Vec2f m_fixedOffset{0.0f, 0.0f};
  osg::Vec2f m_attachedOffset{0.0f, 0.0f};
  osg::Vec2f m_size{0.0f, 0.0f};
  osg::Vec2f m_range{0.0f, 1000.0f};
  osg::Vec2f m_format{6.0f, 1.0f};
  osg::Vec4f m_rangeColors[3] = {{1, 1, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
  bool m_backgroundEnabled = false;
  std::uint32_t m_instrumentColorRef = 0;
  std::uint32_t m_backgroundColorRef = 0;
  osg::Vec4f m_instrumentColor;
  osg::Vec4f m_backgroundColor;
  VhTInstrumentVariant m_value;
  // GetValue of m_value, worked out at the first read after SetValue.
  mutable double m_valueNumber = 0.0;
  mutable bool m_valueNumberKnown = false;
  float m_minTextWidth = 0.0f;
  bool m_new = false;
  std::int32_t m_fontSize = 14;
  VhC3DMovableBody* m_attachedBody = nullptr;
  VhC3DObserver* m_observer = nullptr;
  osg::ref_ptr<osg::Group> m_overlay;
  // Entries are added and their map objects replaced only by EnsureMapObject, and removed only
  // all at once by ReleaseAllViews: both keep the look-ups below true.
  ViewMap m_views;
  // The views and map objects of the last look-ups that found one (GetMapObject,
  // EnsureMapObject), a few views' worth: the passes of the views ask in turn, each several times.
  struct LookUp {
    osgViewer::View* view = nullptr;
    VhCInstrumentMapObject* map = nullptr;
  };
  mutable std::array<LookUp, 4> m_lookUps{};
  mutable std::size_t m_lookUpNext = 0;
  // Remembers the view's map object (an entry of the view replaced, else the oldest).
  void RememberLookUp(osgViewer::View* view, VhCInstrumentMapObject* map) const;
  std::unique_ptr<scenorama::instruments::InstrumentItemPort> m_item;
  kt::com::ComPtr<VHIPGEventSink> m_sink;
  int m_writingModel = 0;
};

// Counts the instrument's own model writes for its life (see IsWritingOwnModel).
class ScopedModelWrite {
 public:
  explicit ScopedModelWrite(VhCInstrument& instrument) : m_instrument(instrument) {
    ++m_instrument.m_writingModel;
  }
  ~ScopedModelWrite() { --m_instrument.m_writingModel; }
  ScopedModelWrite(const ScopedModelWrite&) = delete;
  ScopedModelWrite& operator=(const ScopedModelWrite&) = delete;

 private:
  VhCInstrument& m_instrument;
};

template <typename MapObject>
MapObject* VhCInstrument::EnsureMapObject(osgViewer::View* view) {
  // The usual case: the view's map object exists and is of the kind.
  if (VhCInstrumentMapObject* map = GetMapObject(view)) {
    if (auto* kind = ExactOrDynamicCast<MapObject>(map)) {
      if (map->m_overlay != m_overlay) map->m_overlay = m_overlay;
      map->SetView(view);
      return kind;
    }
  }
  std::unique_ptr<VhCInstrumentMapObject>& slot = m_views[view];
  // A node set of another kind gives way (its destructor takes its root out of the overlay).
  if (slot && ExactOrDynamicCast<MapObject>(slot.get()) == nullptr) slot.reset();
  if (!slot) slot = std::make_unique<MapObject>();
  slot->m_overlay = m_overlay;
  slot->SetView(view);
  RememberLookUp(view, slot.get());
  return static_cast<MapObject*>(slot.get());
}
