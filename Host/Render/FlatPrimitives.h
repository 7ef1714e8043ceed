#pragma once

#include <vector>

#include <Eigen/Core>

namespace Kestrova {
namespace GL {

struct ViewState;

/// One vertex of unlit geometry: a position and a colour with alpha.
struct FlatVertex
{
	Eigen::Vector3f position;
	Eigen::Vector4f rgba;
};

/// Draws unlit points, lines or triangles (GL_POINTS, GL_LINES, GL_LINE_STRIP,
/// GL_TRIANGLES, ...) given in object coordinates placed by world_T_object, with
/// the view's flat program and streaming buffer. For glyphs whose geometry is
/// small and may change every frame. size is the point size or line width in
/// logical pixels. Vertices with alpha below 1 are blended.
///
/// Threads: GUI thread, inside a frame (from a GlObject::draw3D).
void drawFlat(const ViewState& viewState, const Eigen::Matrix4d& world_T_object, unsigned int mode,
	const std::vector<FlatVertex>& vertices, float size = 1.0f);

/// The same in clip coordinates (x, y in -1..1), without depth test: for
/// backgrounds and screen-fixed marks.
void drawFlatScreen(const ViewState& viewState, unsigned int mode, const std::vector<FlatVertex>& vertices);

}  // namespace GL
}  // namespace Kestrova
