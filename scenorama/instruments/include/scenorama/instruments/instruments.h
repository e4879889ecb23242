// The scene's instrument collection: the navigator object below which the instruments hang (its
// children, in creation order), the factory of the instrument kinds, the owner of the paint
// manager and of the overlay group shared by every instrument, the keeper of the kind captions
// (str::kInstrumentKinds "Numeric|Gauge|Bar|LED") and the receiver of the instruments' host
// attribute changes. The scene makes exactly one (through the scene port installed by
// InstallInstruments) and releases it with itself.
//
// Kinds: every kind is a row of the kind table (instrument_kinds.h), whose factory makes it;
// RegisterInstrumentKind replaces a row's factory or adds or removes one for a number (tests).
// A kind without a factory creates nothing. A stored instrument of such a kind is not shown, and
// its stored object stays in the model unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <osg/Group>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "scenorama/instruments/instrument_item_ports.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/scene_ports.h"

class VhCInstrument;
class VhCInstrumentsPaintManager;

class VhCInstruments : public VhCKinetraAbstractNavigatorObject,
                       public scenorama::scene::SceneInstruments {
 public:
  VhCInstruments(VhCScenoramaDocument* document, VhCKinetraAbstractNavigatorObject* parent,
                 bool hidden);
  ~VhCInstruments() override;

  // ---- The factory ----
  // The kind's factory instead of its row's (null: none).
  static void RegisterInstrumentKind(std::int32_t kind, VhCInstrumentFactory factory);
  // A new instrument of the kind, constructed with the other arguments; null for an
  // unregistered kind.
  static VhCInstrument* CreateByKind(std::int32_t kind, VhCScenoramaDocument* document,
                                     VhCKinetraAbstractNavigatorObject* parent,
                                     const std::string& name, bool show_in_navigator,
                                     bool persistent);
  // An empty name becomes the first free "Instrument_%i" (names compared without case); the
  // instrument takes the overlay group and, with a document and a tree item, becomes the
  // selection. Null for an unregistered kind.
  VhCInstrument* CreateInstrument(std::int32_t kind, const std::string& name,
                                  bool show_in_navigator, bool persistent);
  // CreateInstrument of kind 0, then the new-instrument flag.
  VhCInstrument* AddNumericInstrument(const std::string& name, bool show_in_navigator,
                                      bool persistent, bool is_new);
  // A new instrument of the old one's kind, name and flags takes its settings; the old one goes.
  VhCInstrument* RecreateInstrument(VhCInstrument* old);
  // The same for a kind change: the new one is made by kind, the old object leaves the model,
  // the new item is selected. Null without a document or for an unregistered kind.
  VhCInstrument* ReplaceInstrument(VhCInstrument* old);
  // The first instrument with the name (without case) is removed; 1 when one was, else 0.
  std::int32_t DeleteInstrumentByName(const std::string& name);
  // Removes exactly this instrument (its model object leaves the model with it); 1 when it was
  // one of the collection's, else 0.
  std::int32_t DeleteInstrument(VhCInstrument* instrument);
  // Removes every instrument.
  void DeleteAll();

  // ---- Captions ----
  // Empties the list and fills it with the captions; the count (also without a list).
  std::int32_t GetKindCaptions(std::vector<std::string>* captions) const;
  // The caption's position (with case); 0 when absent.
  std::int32_t KindFromCaption(const std::string& caption) const;
  // The caption of the kind; empty when none.
  std::string CaptionFromKind(std::int32_t kind) const;

  // ---- Paint manager, mode, overlay ----
  VhCInstrumentsPaintManager* GetInstrumentsPaintManager() const { return m_paintManager.get(); }
  void SetMode(std::int32_t mode) override { m_mode = mode; }
  std::int32_t GetMode() const override { return m_mode; }
  osg::Group* GetOverlayNode() const { return m_overlay.get(); }
  bool IsHidden() const { return m_hidden; }
  scenorama::instruments::InstrumentItemPort* GetInstrumentsItem() const { return m_item.get(); }
  // The instruments (the direct children), in order.
  std::vector<VhCInstrument*> GetInstrumentList() const;
  // The same into `list` (cleared first; its storage is reused).
  void GetInstrumentList(std::vector<VhCInstrument*>& list) const;

  // ---- Navigator object ----
  std::string GetLegacySectionFormat() const override { return "INSTRUMENT_%d"; }
  // A change event of an instrument's model object: its property setter runs; a kind change to
  // another class replaces it. Events of an instrument writing its own object are its own.
  void OnAttributeChanged(const std::string& object_id, const std::string& attribute_name,
                          const VARIANT& value) override;

  // ---- The scene's port ----
  VhCKinetraAbstractNavigatorObject* GetCollectionObject() override { return this; }
  void SetOverlayNode(osg::Group* node) override { m_overlay = node; }
  scenorama::render::OverlayPaintManager* GetPaintManager() override;
  bool BuildStoredInstrument(IModelObject* stored, bool rebind) override;
  // DeleteAll, then per section "INSTRUMENT_%d" (1, 2, ... until one without "Name"): a numeric
  // reads it, is recreated as its kind, and the new instrument reads it again.
  void ImportLegacyInstruments(VhCIniAccessObject& ini) override;
  std::vector<scenorama::scene::SceneInstrument*> GetAttachableInstruments() override;
  void ForgetObserver(VhC3DObserver* observer) override;

 private:
  std::vector<std::string> m_captions;
  std::unique_ptr<VhCInstrumentsPaintManager> m_paintManager;
  std::unique_ptr<scenorama::instruments::InstrumentItemPort> m_item;
  bool m_hidden = false;
  std::int32_t m_mode = 2;
  osg::ref_ptr<osg::Group> m_overlay;
};
