// The start-up may look managed objects up: it is where they are made.
void run(const qm::shell::AppHandle& app) { (void)app.state<Store>(); }
