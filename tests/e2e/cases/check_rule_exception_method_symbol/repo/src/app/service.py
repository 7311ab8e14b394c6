def traced(function: object) -> object:
    return function


class Service:
    @traced  # retried by the scheduler
    def run(self) -> None:
        # retry until the queue drains
        pass

    def stop(self) -> None:
        # still reported: outside the excepted method
        pass
