#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Data/Stream.h"
#include "Host/Signals/SignalConnection.h"
#include "Source/Common/RobotStreamType.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {

class Properties;

namespace Robotics {

class RobotInstance;
class RobotModel;
class RobotStateStreamData;

/// The host stream that every robot driver is. It publishes one RobotState per
/// item (RobotStateStreamData), keeps the last item for late readers, offers the
/// robot's control interfaces by name (it registers itself as
/// "PlanningFrameInterface"), and, once init has run, keeps its data matrix and
/// the instance's world_T_base equal in both directions. Subclasses implement
/// the host stream's steps, register their other interfaces and produce states.
/// Like every host stream, a subclass calls close() in its own destructor.
///
/// Publishing allocates nothing once warm: the items that carry the states are
/// reused, and a producer that fills states in place (reusableState, then
/// publishReusableData) gets back a state it published before. A state or item is
/// reused only when the stream's own pointer to it is the last one (use_count 1):
/// listeners hold them through shared pointers only (never weak pointers, which
/// could revive one while it is refilled), so a state somebody still holds is
/// never overwritten and stays immutable for its holders. When all are held, a
/// new one is made and kept, up to reusedObjectLimit of each; beyond that a
/// publication allocates.
///
/// Threads: producers (the stream worker in doWork, motion threads, driver
/// threads) call reusableState, publishReusableData and publishNewData; readers on
/// any thread call lastRobotState, lastRobotStateShared and base_T_effector_current.
/// m_poolMutex guards the lists of reusable items and states and is held only to
/// pick or add one (never while a listener runs). m_dataMutex guards m_lastData and
/// is held while the output signal is emitted, so listeners run on the publishing
/// thread inside that lock and must return quickly and post GUI work to the main
/// thread. A listener that reads this stream's last state is answered without
/// taking the lock again. The instance is set before the stream starts (init, from
/// the constructor of the driver) and read without a lock. The coupling of the
/// matrices runs on whichever thread changes either side; it is released when the
/// stream is destroyed, so an instance that outlives its stream never calls into it.
class RobotStateStream : public Stream, public RobotControlInterfacesHolder, public PlanningFrameInterface
{
public:
	RobotStateStream(std::string robotType, RobotStreamType streamType, const std::string& streamName);
	/// No robot type, Simulated, named "Custom Robot State Stream".
	RobotStateStream();
	RobotStateStream(const RobotStateStream&) = delete;
	RobotStateStream& operator=(const RobotStateStream&) = delete;
	~RobotStateStream() override;

	/// Takes the instance and couples the stream's matrix with its world_T_base;
	/// false for a null instance. Each further call adds a further coupling.
	bool init(std::shared_ptr<RobotInstance> robotInstance);

	/// Stores the state as the last item and emits it. Dropped, with an error
	/// logged, while the stream has no instance.
	void publishNewData(std::shared_ptr<const RobotState> state);

	/// A state published before through publishReusableData that nobody holds any
	/// more, for the producer to refill and publish again: its kinematics cache is
	/// cleared, everything else is as it was published (the producer overwrites all
	/// it publishes). Null when every such state is still held; the producer then
	/// makes a new one.
	std::shared_ptr<RobotState> reusableState();
	/// Publishes the state as publishNewData does and keeps it for reuse through
	/// reusableState once its holders have let it go. The producer must not change
	/// it after this call.
	void publishReusableData(std::shared_ptr<RobotState> state);

	/// Makes the stream keep at least count reusable states (at most
	/// reusedObjectLimit), new ones from make, and as many items: a producer calls it
	/// before a phase in which several states are held at once (two publishing
	/// threads, listeners), so that the first time they all are does not allocate.
	void prepareReusableStates(size_t count, const std::function<std::unique_ptr<RobotState>()>& make);

	/// How many items, and how many reusable states, the stream keeps at most.
	static constexpr size_t reusedObjectLimit = 16;

	/// A copy of the last published state; empty before the first publication.
	std::optional<RobotState> lastRobotState() const;
	/// The last published state itself, shared and never changed; null before the
	/// first publication. Copying from it into a state kept by the caller allocates
	/// nothing where the sizes match, unlike lastRobotState.
	std::shared_ptr<const RobotState> lastRobotStateShared() const;

	std::shared_ptr<RobotInstance> robotInstance() const { return instance; }
	RobotInstance* robotInstanceRef() const { return instance.get(); }
	/// The instance's model; null without instance.
	std::shared_ptr<const RobotModel> robotModel() const;
	const RobotModel* robotModelRef() const;

	/// The robot type name the stream was made for, as registered with the robot factory.
	const std::string& robotType() const { return m_robotType; }
	RobotStreamType streamType() const { return m_streamType; }

	/// The stream's own parameters, then the instance from the sub-block "Instance".
	void configure(const Properties* properties) override;
	/// The stream's own parameters, then the sub-block "Instance" (empty without instance).
	void configuration(Properties* properties) const override;

	int kind() const override { return 0; }
	int modality() const override { return 0; }

	/// The instance's transform in use; the identity, with an error logged, without instance.
	Eigen::Isometry3d flange_T_effector() const override;
	/// Empty here; streams that know the robot's own tool setting return it.
	std::optional<Eigen::Isometry3d> flange_T_effector_nominal() const override;
	/// The effector pose of the last published state in the robot's base frame.
	std::optional<Eigen::Isometry3d> base_T_effector_current() const override;
	/// Sets the instance's override; with setNominal, and where supported, also
	/// the robot's own tool setting, whose result is then returned.
	bool set_flange_T_effector(const Eigen::Isometry3d& flange_T_effector, bool setNominal) override;
	/// Logs and returns false here; streams that support it override it.
	bool set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector) override;

protected:
	/// The robot placed in the world; null until init runs or a subclass sets it.
	std::shared_ptr<RobotInstance> instance;

private:
	/// Whether the calling thread is inside publishNewData of this stream (and so holds m_dataMutex).
	bool isPublishingThread() const;
	std::shared_ptr<RobotStateStreamData> lastDataOnThisThread() const;
	/// An item nobody else holds, or a new one (kept while under the limit).
	std::shared_ptr<RobotStateStreamData> reusableItem();

	std::string m_robotType;
	RobotStreamType m_streamType;
	std::shared_ptr<RobotStateStreamData> m_lastData;
	mutable std::mutex m_dataMutex;
	std::atomic<std::thread::id> m_publishingThread{};
	std::vector<std::shared_ptr<SignalConnection>> m_couplings;
	std::mutex m_poolMutex;
	std::vector<std::shared_ptr<RobotStateStreamData>> m_reusableItems;
	std::vector<std::shared_ptr<RobotState>> m_reusableStates;
};

}  // namespace Robotics
}  // namespace Kestrova
