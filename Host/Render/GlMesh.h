#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Host/Render/GlObject.h"

namespace Kestrova {

class Mesh;

/// Draws a host Mesh, lit, in a 3D view. The mesh is not owned: it must outlive
/// the GL mesh or be replaced (setMesh) before it goes. The mesh's data matrix
/// places it (matrix() and setMatrix() are the mesh's matrix to world).
///
/// Appearance:
///   - colour: the mesh's vertex colours while the vertex-colour switch is on
///     (the default) and the mesh has colours; otherwise the material colours.
///     setMaterialColors also switches the vertex colours off, so that a colour
///     given for a mesh wins over the colours in its file;
///   - shading: the mesh's vertex normals; a mesh without them is shaded by its
///     face normals when those are enabled (setFaceNormalsEnabled) and drawn
///     unlit otherwise;
///   - alpha below 1 draws the mesh in the transparent pass, blended, showing
///     only its surface nearest to the camera;
///   - a depth bias draws the mesh's depth as if it were that much nearer to the
///     camera (the picture stays in place): a mesh drawn at the same place as
///     another (a goal robot over the robot) then wins wherever the two coincide,
///     instead of the two fighting in stripes as the depth buffer rounds.
///
/// Threads: construction and the setters may run on a loader thread before the
/// object is handed to the GUI thread (construction prepares the vertex data on
/// the constructing thread, so that loaders do that work); after that, GUI
/// thread only. GL buffers are made and filled only in draw3D, on the GUI
/// thread; the destructor (any thread) hands them to GL::ContextManager.
class GlMesh : public GlObject
{
public:
	explicit GlMesh(Mesh* mesh = nullptr);
	~GlMesh() override;

	/// Draws this mesh from now on (null draws nothing); the new geometry is
	/// uploaded at the next frame.
	void setMesh(Mesh* mesh);
	Mesh* mesh() const { return m_mesh; }

	void setFaceNormalsEnabled(bool enabled);
	bool faceNormalsEnabled() const { return m_faceNormalsEnabled; }

	/// The display switch between vertex colours (on) and material colours (off).
	void setVertexColorsEnabled(bool enabled);
	bool vertexColorsEnabled() const { return m_vertexColorsEnabled; }

	/// Material colours (RGB in 0..1) and the highlight's Phong exponent; a
	/// shininess of 0 or less draws no highlight. Switches vertex colours off.
	void setMaterialColors(
		const Eigen::Vector3f& ambient, const Eigen::Vector3f& diffuse, const Eigen::Vector3f& specular, float shininess);
	/// Sets the ambient and diffuse material colour (keeps the highlight and the
	/// vertex-colour switch).
	void setColor(const Eigen::Vector3f& color);
	Eigen::Vector3f ambientColor() const { return m_ambient; }
	Eigen::Vector3f diffuseColor() const { return m_diffuse; }
	Eigen::Vector3f specularColor() const { return m_specular; }
	float shininess() const { return m_shininess; }

	/// Opacity in 0..1 (clamped); 1 is opaque.
	void setAlpha(float alpha);
	float alpha() const { return m_alpha; }

	/// Millimetres the mesh's depth is drawn nearer to the camera (0 by default;
	/// values that are not positive and finite mean 0).
	void setDepthBias(double millimetres);
	double depthBias() const { return m_depthBias; }

	/// Builds the vertex data for the current mesh now rather than at the first
	/// frame (constructors call it; callers on other threads may too).
	void prepare();

	void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) override;
	bool isTransparent() const override { return m_alpha < 1.0f; }
	/// Also counts the changes that the mesh's owner makes to the mesh directly:
	/// its pose (matrix to world) and its geometry. GUI thread, where views ask.
	uint64_t revision() const override;
	Eigen::Matrix4d matrix() const override;
	void setMatrix(const Eigen::Matrix4d& world_T_object) override;
	std::optional<Eigen::AlignedBox3d> bounds() const override;
	std::optional<double> pick(const GL::Ray& ray) const override;

private:
	struct Buffer
	{
		uint64_t contextId = 0;
		unsigned int id = 0;
		const Mesh* mesh = nullptr;
		uint64_t revision = 0;
		int vertexCount = 0;
	};

	bool isPrepared() const;
	Buffer* uploadedBuffer(const GL::ViewState& viewState);
	void drawArrays(const GL::ViewState& viewState, const Buffer& buffer);

	Mesh* m_mesh = nullptr;
	bool m_faceNormalsEnabled = false;
	bool m_vertexColorsEnabled = true;
	Eigen::Vector3f m_ambient{0.78f, 0.78f, 0.78f};
	Eigen::Vector3f m_diffuse{0.78f, 0.78f, 0.78f};
	Eigen::Vector3f m_specular{0.25f, 0.25f, 0.25f};
	float m_shininess = 40.0f;
	float m_alpha = 1.0f;
	double m_depthBias = 0.0;

	// Vertex data of one mesh revision: per triangle corner position, normal and
	// colour (9 floats), built by prepare() and freed once uploaded.
	const Mesh* m_preparedMesh = nullptr;
	uint64_t m_preparedRevision = 0;
	bool m_preparedHasNormals = false;
	bool m_preparedHasColors = false;
	std::vector<float> m_vertexData;
	Eigen::AlignedBox3d m_localBounds;

	std::vector<Buffer> m_buffers;

	// The mesh as revision() saw it last, and how often it differed (GUI thread).
	mutable uint64_t m_meshChanges = 0;
	mutable const Mesh* m_observedMesh = nullptr;
	mutable uint64_t m_observedGeometry = 0;
	mutable Eigen::Matrix4d m_observedPose = Eigen::Matrix4d::Identity();
};

}  // namespace Kestrova
