from abc import ABC, abstractmethod


class Handler(ABC):
    @abstractmethod
    def handle(self, request):
        raise NotImplementedError

    @abstractmethod
    def render(self, result):
        raise NotImplementedError
