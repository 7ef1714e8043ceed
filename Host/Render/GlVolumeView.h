#pragma once

#include "Host/Render/GlView.h"

namespace Kestrova {

/// The scene of a 3D view (ImageView3D::volumeView): the GL objects drawn in
/// world coordinates with the view's camera. Same rules as GlView.
class GlVolumeView : public GlView
{
public:
	explicit GlVolumeView(InteractiveView* owner = nullptr);
	~GlVolumeView() override;
};

}  // namespace Kestrova
