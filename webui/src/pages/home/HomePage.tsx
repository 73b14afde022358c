// The route "/": a spinner while the sign-in state loads, then the
// signed-in page or the signed-out one. The wrapper names the route, as
// every page does, so the frame's tests can tell which page shows.
import { LoadingState } from "../../components/states";
import { useAccount } from "../../services/account";
import { SignedInHome } from "./SignedInHome";
import { SignedOutHome } from "./SignedOutHome";

function HomeContent() {
  const { loading, isAuthenticated, user } = useAccount();
  if (loading) return <LoadingState />;
  if (isAuthenticated && user) return <SignedInHome key={user.accountId} user={user} />;
  return <SignedOutHome />;
}

export function HomePage() {
  return (
    <div className="page-route" data-route="/">
      <HomeContent />
    </div>
  );
}
