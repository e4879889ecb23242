// A collection of movable bodies: the scene's own (group 0) or a track's clone collection
// (group k for track k). Deleting a body through the collection also detaches the observers
// and instruments that refer to it and removes the track copies of those observers.
#pragma once

#include <memory>
#include <string>

#include "scenorama/scene/body.h"
#include "scenorama/scene/navigator_items.h"

class VhC3DMovableBody;
class VhCTrack;

class VhCMovableBodies : public VhC3DBodies {
 public:
  // The scene's collection (no track) or a track's clone collection, a group node named `name`
  // below `parent_group`.
  VhCMovableBodies(VhCScenoramaDocument* document, osg::Group* parent_group,
                   const std::string& name, VhCTrack* track = nullptr);
  ~VhCMovableBodies() override;

  std::string GetLegacySectionFormat() const override { return "MOVABLEBODY_%d"; }
  bool ReadLegacySection(VhCIniAccessObject*, const std::string&) override { return false; }

  // Depth-first, without regard to case; parts of grouped bodies included.
  VhC3DMovableBody* FindBodyByName(const std::string& name) const;
  VhC3DMovableBody* FindBodyById(const std::string& internal_id) const;
  VhCTrack* GetTrack() const { return m_track; }
  // Detaches the observers and instruments of the body, removes the track copies of its
  // observers, then the body itself; nothing for an unknown id.
  void DeleteBodyById(const std::string& internal_id);
  // Observers that follow the body stop following it ("attached_to" "Not connected").
  void DetachObserversFromBody(VhC3DMovableBody* body);
  // Instruments attached to the body are detached ("attached_to" "static").
  void DetachInstrumentsFromBody(VhC3DMovableBody* body);
  // Every track's clone of the body leaves its track with its observer copies.
  void RemoveTrackObserversOfBody(VhC3DMovableBody* body);
  // Removes every body, then the collection from its parent.
  void RemoveAll();

 private:
  // Before the item: the item's constructor asks for the track to choose its tree parent.
  VhCTrack* m_track = nullptr;
  std::unique_ptr<scenorama::scene::NavigatorItemPort> m_item;
};
