#pragma once

#include <vector>

#include <Eigen/Core>

namespace Kestrova {
namespace GL {

struct ViewState;

/// One vertex of lit geometry: position, normal and colour (the vertex layout
/// of the lit program).
struct ShadedVertex
{
	Eigen::Vector3f position;
	Eigen::Vector3f normal;
	Eigen::Vector3f color;
};

/// Appends a closed arrow from the origin along direction (a unit vector):
/// a shaft of shaftRadius and a cone of headRadius and headLength that ends at
/// length, as triangles wound counter-clockwise seen from outside.
void appendArrow(std::vector<ShadedVertex>& triangles, const Eigen::Vector3f& direction, float length, float shaftRadius,
	float headLength, float headRadius, const Eigen::Vector3f& color);

/// Draws lit triangles given in object coordinates placed by world_T_object,
/// with the view's lit program and streaming buffer, in their vertex colours
/// and the given opacity (blending is the caller's). For small glyphs whose
/// geometry is built per frame.
///
/// Threads: GUI thread, inside a frame (from a GlObject::draw3D).
void drawShaded(const ViewState& viewState, const Eigen::Matrix4d& world_T_object, const std::vector<ShadedVertex>& triangles,
	float alpha = 1.0f);

}  // namespace GL
}  // namespace Kestrova
