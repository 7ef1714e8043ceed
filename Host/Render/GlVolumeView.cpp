/*
 * Constructs and destroys the 3D scene list; all behaviour comes from GlView.
 */
#include "Host/Render/GlVolumeView.h"

namespace Kestrova {

GlVolumeView::GlVolumeView(InteractiveView* owner)
	: GlView(owner)
{}

GlVolumeView::~GlVolumeView() = default;

}  // namespace Kestrova
