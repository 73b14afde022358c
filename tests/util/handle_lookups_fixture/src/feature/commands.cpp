// A command target may look managed objects up.
void register_feature(qm::shell::AppHandle& app) { (void)app.state<Store>(); }
