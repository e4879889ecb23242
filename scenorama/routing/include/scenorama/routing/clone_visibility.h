// When a track's clone bodies show. A clone stands where its track's frames put it; before the
// first of them it has no place of its own (its body's unposed place, a second body across the
// scene), so it is hidden until a frame of its track poses it: in the run that creates the track
// and in every run that opens the saved scene again. Hiding it takes its node out of the scene
// graph and changes nothing else, not the clone's "visible" setting: a clone the user hid stays
// hidden when it is posed.
#pragma once

class VhC3DMovableBody;
class VhCTrack;

namespace scenorama::routing {

// Hides the clone until a frame of its track poses it.
void HideCloneUntilPosed(VhC3DMovableBody& clone);
// Every clone of the track, as HideCloneUntilPosed.
void HideClonesUntilPosed(VhCTrack& track);
// A frame of its track posed the clone: it shows, unless its "visible" setting hides it. Bodies
// that are no clones are left as they are.
void ShowPosedClone(VhC3DMovableBody& body);
// Whether the clone is drawn: posed since it was made (or not hidden) and visible.
bool IsCloneShown(const VhC3DMovableBody& clone);

}  // namespace scenorama::routing
